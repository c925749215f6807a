// Hand-built instances for the string functions, reached through a host
// handle as the descriptor would give them, with a recording stand-in for the
// conversion services whose IsLeadByte follows a chosen table.
#ifndef QLCS_TESTS_MBSTRING_TEST_CHARSETS_H
#define QLCS_TESTS_MBSTRING_TEST_CHARSETS_H

#include <qlcs/mbstring.h>

#include "plugin/instance.h"
#include "text.h"

#include <string.h>

#include <string>
#include <vector>

namespace mbtest {

// The services object as the plug-in sees it, followed by what the test
// records. The object is the first member, so its address is this record's.
struct RecordingServices {
    tag_TPYAPIServices object;
    bool lead[256] = {};
    std::vector<unsigned> bytesAsked;
    std::vector<uint32_t> idsAsked;

    static int IsLeadByte(tag_TPYAPIServices *object, uintptr_t byte, uint32_t charSetId)
    {
        auto *self = reinterpret_cast<RecordingServices *>(object);
        self->bytesAsked.push_back(static_cast<unsigned>(byte));
        self->idsAsked.push_back(charSetId);
        return self->lead[byte & 0xFF] ? 1 : 0;
    }

    RecordingServices()
    {
        memset(&object, 0, sizeof object);
        object.IsLeadByte = IsLeadByte;
    }
    size_t calls() const { return bytesAsked.size(); }
    void Forget()
    {
        bytesAsked.clear();
        idsAsked.clear();
    }
};

// Lead bytes as our services give them: Shift-JIS 0x81-0x9F and 0xE0-0xFC;
// EUC-JP 0x8E, 0x8F and 0xA1-0xFE.
inline bool SjisLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool EucJpLead(unsigned b) { return b == 0x8E || b == 0x8F || (b >= 0xA1 && b <= 0xFE); }

// One host handle with its record and the instance behind it.
class TestCharSet {
public:
    static TestCharSet Utf8() { return TestCharSet(1, 6, QLCS_CHARSET_UTF8, UTF8CharLen); }
    // Windows-1252: one byte per character. It gets a services object anyway,
    // so that a test can show that single-byte mode never calls it.
    static TestCharSet Cp1252() { return TestCharSet(1, 1, 7, nullptr); }
    static TestCharSet Sjis() { return WithLeads(1, 2, QLCS_CHARSET_SHIFT_JIS, SjisLead); }
    static TestCharSet EucJp() { return WithLeads(1, 3, QLCS_CHARSET_EUC_JP, EucJpLead); }
    // Any other layout: maxBytes and a services object with these lead bytes.
    static TestCharSet WithLeads(uint16_t minBytes, uint16_t maxBytes, uint32_t charSetId, bool (*isLead)(unsigned))
    {
        TestCharSet charSet(minBytes, maxBytes, charSetId, nullptr);
        for (unsigned b = 0; b < 256; ++b) {
            charSet.services_.lead[b] = isLead(b);
        }
        return charSet;
    }

    TestCharSet(const TestCharSet &other) { *this = other; }
    TestCharSet &operator=(const TestCharSet &other)
    {
        instance_ = other.instance_;
        services_.Forget();
        memcpy(services_.lead, other.services_.lead, sizeof services_.lead);
        Link();
        return *this;
    }

    _CharSet *handle() { return &handle_; }
    const _CSetInstance *instance() const { return &instance_; }
    RecordingServices &services() { return services_; }

private:
    TestCharSet(uint16_t minBytes, uint16_t maxBytes, uint32_t charSetId, const unsigned char *widthTable)
    {
        memset(&instance_, 0, sizeof instance_);
        instance_.minBytes = minBytes;
        instance_.maxBytes = maxBytes;
        instance_.charSetId = charSetId;
        instance_.widthTable = widthTable;
        Link();
    }
    void Link()
    {
        memset(&handle_, 0, sizeof handle_);
        memset(&record_, 0, sizeof record_);
        handle_.charSetName = "test";
        handle_.hostRecord = &record_;
        record_.pluginInstance = &instance_;
        instance_.services = instance_.charSetId == QLCS_CHARSET_UTF8 ? nullptr : &services_.object;
    }

    _CharSet handle_;
    _CSetHostRecord record_;
    _CSetInstance instance_;
    RecordingServices services_;
};

} // namespace mbtest

#endif
