// The public headers compile as C99 (c_headers.c) and give C the same record
// sizes as C++.
#include <gtest/gtest.h>
#include <qlcs/qlcs.h>

extern "C" size_t QlcsCRecordSize(int which);

TEST(PublicHeaders, RecordsHaveTheSameSizeInCAndCxx)
{
    const size_t cxx[] = {sizeof(_CharSet), sizeof(_CSetMapIn), sizeof(_CSetMapOut), sizeof(_CSetStrIteratorRec),
                          sizeof(_CSetDescriptor), sizeof(tag_TPYAPIServices), sizeof(yos_flock_t),
                          sizeof(yos_vmemstats_t)};
    for (int which = 0; which < 8; ++which) {
        EXPECT_EQ(QlcsCRecordSize(which), cxx[which]) << which;
    }
    EXPECT_EQ(sizeof(yos_vmemstats_t), 24u);
}
