// Through the descriptor, on instances whose services are the recording
// stand-in: the calls that a host's use of the string functions costs.
#include <gtest/gtest.h>

#include "call_cases.h"
#include "host_strings.h"

#include <dlfcn.h>

#include <vector>

namespace {

using mbtest::Host;

// Counts, through the plug-in's function table, the lead-byte questions that each string function
// puts to the conversion services. The test initialises a Shift-JIS and a 1252 character set, then
// attaches a recorder to the services library already in the process. For each call case it clears
// the record, makes one call and compares the bytes asked about, in order, with the expected list.
const char kRecordingBaseDir[] = QLCS_RECORDING_DIR "/lib/";
const char kRecordingLibrary[] = QLCS_RECORDING_DIR "/filters/qlutil.so";

// The recorder inside the stand-in library that the plug-in loaded.
class Recorder {
public:
    Recorder()
    {
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the
        // recorder reads the counters of the loaded copy. The handle still counts as a reference,
        // which the destructor gives back.
        library_ = dlopen(kRecordingLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (library_ != nullptr) {
            calls_ = reinterpret_cast<unsigned (*)(unsigned *, unsigned)>(dlsym(library_, "RecordingCalls"));
            forget_ = reinterpret_cast<void (*)()>(dlsym(library_, "RecordingForget"));
        }
    }
    ~Recorder()
    {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    bool ok() const { return calls_ != nullptr && forget_ != nullptr; }
    void Forget() const { forget_(); }
    std::vector<unsigned> BytesAsked() const
    {
        std::vector<unsigned> bytes(64);
        // The return value is the total, which may exceed 64: after 70 calls the vector grows to
        // 70 entries, the last six 0.
        bytes.resize(calls_(bytes.data(), 64));
        return bytes;
    }

private:
    void *library_ = nullptr;
    unsigned (*calls_)(unsigned *, unsigned) = nullptr;
    void (*forget_)() = nullptr;
};

TEST(RecordingServices, EachFunctionAsksOncePerCharacterStartAndNeverInSingleByteMode)
{
    ASSERT_TRUE(Host::Get().loaded) << Host::Get().plugin.error();
    qlcs_host::CharSet sjis(Host::Get().functions, "sjis", kRecordingBaseDir);
    ASSERT_TRUE(sjis.ok()) << "CharSetInit " << sjis.status();
    qlcs_host::CharSet cp1252(Host::Get().functions, "1252", kRecordingBaseDir);
    ASSERT_TRUE(cp1252.ok()) << "CharSetInit " << cp1252.status();
    Recorder recorder;
    ASSERT_TRUE(recorder.ok()) << "the plug-in did not load " << kRecordingLibrary;

    for (const mbtest::CallCase &c : mbtest::CallCases()) {
        auto text = mbtest::CallText();
        recorder.Forget();
        c.call(Host::Get().functions, sjis.handle(), text.data());
        EXPECT_EQ(recorder.BytesAsked(), c.sjisBytesAsked) << "sjis: " << c.what;

        text = mbtest::CallText();
        recorder.Forget();
        c.call(Host::Get().functions, cp1252.handle(), text.data());
        EXPECT_EQ(recorder.BytesAsked(), std::vector<unsigned>{}) << "1252: " << c.what;
    }
}

} // namespace
