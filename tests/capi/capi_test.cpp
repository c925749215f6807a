// The C interface's edges: misuse answered with a status and nothing
// touched, the default plug-in, streams through C callbacks, and the shared
// library exporting the C names alone.
#include <qlcs/engine.h>

#include "support/command_lines.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <set>
#include <string>

namespace {

// Drives the engine through its C functions and checks the statuses, the in and out pointers and
// the error text they leave. Handle owns a converter and closes it when a test ends, however the
// test ends. Open fills a Handle for tests that need a working converter, while the tests of
// opening itself call the C function directly. The streaming test passes one Stream as the context
// of both callbacks, so reader and writer share its state. The last test opens no converter and
// inspects the built library with command-line tools.
struct Closer {
    void operator()(qlcs_engine_converter *c) const { qlcs_engine_close(c); }
};
using Handle = std::unique_ptr<qlcs_engine_converter, Closer>;

// Null options here mean defaults plus the tests' plug-in path; a caller passing its own options
// must set plugin_path itself. A failed open is recorded without ending the test, so callers check
// the handle with ASSERT_NE.
Handle Open(const char *from, const char *to, const qlcs_engine_options *options = nullptr)
{
    qlcs_engine_options defaults;
    qlcs_engine_options_init(&defaults);
    defaults.plugin_path = QLCS_PLUGIN_PATH;
    if (options == nullptr) {
        options = &defaults;
    }
    qlcs_engine_converter *c = nullptr;
    qlcs_engine_open_error why;
    EXPECT_EQ(qlcs_engine_open(from, to, options, &c, &why), QLCS_OPEN_OK) << why.message;
    return Handle(c);
}

TEST(CInterface, MisuseGetsAStatusAndTouchesNothing)
{
    Handle c = Open("UTF-8", "Shift_JIS");
    ASSERT_NE(c, nullptr);
    const char *const text = "ab";
    const char *in = text;
    size_t inLeft = 2;
    char room[8];
    char *out = room;
    size_t outLeft = sizeof room;
    EXPECT_EQ(qlcs_engine_feed(nullptr, &in, &inLeft, &out, &outLeft, 1), QLCS_STATUS_FAILED);
    EXPECT_EQ(qlcs_engine_feed(c.get(), nullptr, &inLeft, &out, &outLeft, 1), QLCS_STATUS_FAILED);
    EXPECT_EQ(qlcs_engine_feed(c.get(), &in, nullptr, &out, &outLeft, 1), QLCS_STATUS_FAILED);
    EXPECT_EQ(qlcs_engine_feed(c.get(), &in, &inLeft, nullptr, &outLeft, 1), QLCS_STATUS_FAILED);
    char *none = nullptr;
    // The pointer to the buffer is valid but the buffer is null while outLeft still claims 8
    // bytes, which is refused. The same null buffer with a room of 0 is accepted below.
    EXPECT_EQ(qlcs_engine_feed(c.get(), &in, &inLeft, &none, &outLeft, 1), QLCS_STATUS_FAILED);
    EXPECT_EQ(in, text);
    EXPECT_EQ(inLeft, 2u);
    EXPECT_EQ(outLeft, sizeof room);

    // No room at all: the input is taken, the output waits for room.
    size_t noRoom = 0;
    EXPECT_EQ(qlcs_engine_feed(c.get(), &in, &inLeft, &none, &noRoom, 1), QLCS_STATUS_OUTPUT_FULL);
    EXPECT_EQ(inLeft, 0u);
    // No input is left, so this call only hands over the two bytes held back by the previous one.
    EXPECT_EQ(qlcs_engine_feed(c.get(), &in, &inLeft, &out, &outLeft, 1), QLCS_STATUS_INPUT_EMPTY);
    EXPECT_EQ(std::string(room, size_t(out - room)), "ab");

    // No fault to read or to step over.
    qlcs_engine_fault fault;
    memset(&fault, 0x5a, sizeof fault);
    EXPECT_EQ(qlcs_engine_fault_get(c.get(), &fault), 0);
    EXPECT_EQ(qlcs_engine_first_replaced(c.get(), &fault), 0);
    // This failing call sets the message that the next line reads, so the two must stay in this
    // order.
    EXPECT_EQ(qlcs_engine_skip_fault(c.get()), QLCS_STATUS_FAILED);
    EXPECT_STREQ(qlcs_engine_error(c.get()), "there is no fault to step over");

    // Null handles everywhere.
    qlcs_engine_close(nullptr);
    qlcs_engine_reset(nullptr);
    qlcs_engine_next_input(nullptr);
    EXPECT_EQ(qlcs_engine_fault_get(nullptr, &fault), 0);
    EXPECT_EQ(qlcs_engine_skip_fault(nullptr), QLCS_STATUS_FAILED);
    EXPECT_EQ(qlcs_engine_replaced(nullptr), 0u);
    EXPECT_STRNE(qlcs_engine_error(nullptr), "");
    char *bytes = nullptr;
    size_t length = 0;
    EXPECT_EQ(qlcs_engine_convert(nullptr, "a", 1, &bytes, &length), QLCS_STATUS_FAILED);
    EXPECT_EQ(qlcs_engine_convert(c.get(), nullptr, 1, &bytes, &length), QLCS_STATUS_FAILED);
    qlcs_engine_options_init(nullptr);
    // Refusal has no common value across the interface: charset answers 0, detect -1.
    EXPECT_EQ(qlcs_engine_charset(0, nullptr), 0);
    EXPECT_EQ(qlcs_engine_detect("a", 1, 1, QLCS_PLUGIN_PATH, nullptr), -1);
}

TEST(CInterface, OpeningRefusesBadOptionsWithTheirKind)
{
    qlcs_engine_converter *c = nullptr;
    qlcs_engine_open_error why;
    EXPECT_EQ(qlcs_engine_open("UTF-8", "UTF-8", nullptr, nullptr, &why), QLCS_OPEN_BAD_ARGUMENT);
    qlcs_engine_options options;
    qlcs_engine_options_init(&options);
    options.plugin_path = QLCS_PLUGIN_PATH;
    // Each case spoils a fresh copy of options that are otherwise good. The lambdas capture
    // nothing, so they convert to plain function pointers.
    const struct {
        void (*change)(qlcs_engine_options *);
        int status;
    } cases[] = {
        {[](qlcs_engine_options *o) { o->struct_size = sizeof(size_t); }, QLCS_OPEN_BAD_ARGUMENT},
        {[](qlcs_engine_options *o) { o->line_end = 9; }, QLCS_OPEN_BAD_ARGUMENT},
        {[](qlcs_engine_options *o) { o->replacement_length = 1; }, QLCS_OPEN_BAD_ARGUMENT},
        {[](qlcs_engine_options *o) {
             // The text really is 17 bytes long, ten digits and seven letters, so the refusal
             // cannot come from a length that disagrees with it.
             o->policy = QLCS_POLICY_REPLACE;
             o->replacement = "0123456789abcdefg";
             o->replacement_length = 17;
         },
         QLCS_OPEN_BAD_ARGUMENT},
        {[](qlcs_engine_options *o) { o->line_end = QLCS_LINE_END_DOS; }, QLCS_OPEN_UNSUPPORTED},
        {[](qlcs_engine_options *o) { o->base_dir = "/nonexistent/"; }, QLCS_OPEN_SERVICES_FAILED},
    };
    for (const auto &k : cases) {
        qlcs_engine_options changed = options;
        k.change(&changed);
        // Starts c at a non-null value that is never dereferenced, so finding null afterwards
        // proves that the failed open cleared it.
        c = reinterpret_cast<qlcs_engine_converter *>(&changed);
        EXPECT_EQ(qlcs_engine_open("UTF-8", "UTF-16LE", &changed, &c, &why), k.status) << why.message;
        EXPECT_EQ(c, nullptr);
        EXPECT_EQ(why.status, k.status);
        EXPECT_NE(why.message[0], '\0');
    }
    // A long name is cut in the message, which always ends.
    const std::string longName(4096, 'x');
    EXPECT_EQ(qlcs_engine_open(longName.c_str(), "UTF-8", &options, &c, &why), QLCS_OPEN_UNKNOWN_NAME);
    // A length below the array's size shows that the terminator lies inside the array.
    EXPECT_LT(strlen(why.message), sizeof why.message);
}

TEST(CInterface, NamesAloneOpenTheDefaultPlugin)
{
    // The last argument replaces any value the environment already had.
    ASSERT_EQ(setenv("QLCS_PLUGIN", QLCS_PLUGIN_PATH, 1), 0);
    EXPECT_STREQ(qlcs_engine_default_plugin(), QLCS_PLUGIN_PATH);
    qlcs_engine_converter *c = nullptr;
    EXPECT_EQ(qlcs_engine_open("EUC-JP", "UTF-8", nullptr, &c, nullptr), QLCS_OPEN_OK);
    // Takes ownership before c is reused as the output of the next open, which would otherwise
    // lose this converter.
    Handle owned(c);
    ASSERT_EQ(setenv("QLCS_PLUGIN", "/nonexistent/libqlcs.so", 1), 0);
    qlcs_engine_open_error why;
    // The same names opened a moment ago; failing now shows that the variable is read again at
    // each open.
    EXPECT_EQ(qlcs_engine_open("EUC-JP", "UTF-8", nullptr, &c, &why), QLCS_OPEN_PLUGIN_NOT_FOUND);
    EXPECT_NE(strstr(why.message, "/nonexistent/libqlcs.so"), nullptr) << why.message;
    // The environment belongs to the whole process, so a value left here would reach later tests.
    ASSERT_EQ(unsetenv("QLCS_PLUGIN"), 0);
    // Without it, the configured install's plug-in.
    const std::string installed = qlcs_engine_default_plugin();
    EXPECT_NE(installed.find("/qlcs/lib/libqlcs.so"), std::string::npos) << installed;
    // The converter opened before goes on with the plug-in it loaded.
    char *bytes = nullptr;
    size_t length = 0;
    // A4 A2 is hiragana A (U+3042) in EUC-JP, which is E3 81 82 in UTF-8.
    EXPECT_EQ(qlcs_engine_convert(owned.get(), "\xa4\xa2", 2, &bytes, &length), QLCS_STATUS_INPUT_EMPTY);
    EXPECT_EQ(std::string(bytes, length), "\xe3\x81\x82");
    // The result belongs to the caller and goes back through the engine's own free function.
    qlcs_engine_free(bytes);
}

struct Stream {
    std::string input, output;
    size_t at = 0;
    // stopAt is the number of the write call to refuse. Calls count from 1, so 0 never stops.
    size_t writes = 0, stopAt = 0;
};

TEST(CInterface, StreamsThroughCallbacksAndSaysWhoStoppedThem)
{
    qlcs_engine_options options;
    qlcs_engine_options_init(&options);
    options.plugin_path = QLCS_PLUGIN_PATH;
    // The input is 200 lines of 8 bytes, 1600 in all, so a small block splits it over many
    // callback calls.
    options.block_size = 16;
    Handle c = Open("Shift_JIS", "UTF-8", &options);
    ASSERT_NE(c, nullptr);
    Stream stream;
    for (int i = 0; i < 200; ++i) {
        stream.input += "\x82\xa0 line\n";
    }
    const auto read = [](void *context, void *buffer, size_t room) -> long {
        Stream &s = *static_cast<Stream *>(context);
        // Once at reaches the end of the input, n is 0, which tells the engine that the stream is
        // over.
        const size_t n = std::min(room, s.input.size() - s.at);
        memcpy(buffer, s.input.data() + s.at, n);
        s.at += n;
        return long(n);
    };
    const auto write = [](void *context, const void *bytes, size_t n) -> int {
        Stream &s = *static_cast<Stream *>(context);
        // A refused call appends nothing: with stopAt 3, calls 1 and 2 add their bytes and call 3
        // returns 0.
        if (++s.writes == s.stopAt) {
            return 0;
        }
        s.output.append(static_cast<const char *>(bytes), n);
        return 1;
    };
    EXPECT_EQ(qlcs_engine_convert_stream(c.get(), read, write, &stream, 3), QLCS_STATUS_INPUT_EMPTY);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += "\xe3\x81\x82 line\n";
    }
    EXPECT_EQ(stream.output, expected);

    Stream stopped;
    // A new Stream reads from the start again, while the converter is the one that finished the
    // previous stream.
    stopped.input = stream.input;
    stopped.stopAt = 3;
    EXPECT_EQ(qlcs_engine_convert_stream(c.get(), read, write, &stopped, 3), QLCS_STATUS_FAILED);
    EXPECT_NE(strstr(qlcs_engine_error(c.get()), "the writer stopped"), nullptr) << qlcs_engine_error(c.get());
    EXPECT_EQ(qlcs_engine_convert_stream(c.get(), nullptr, write, &stopped, 3), QLCS_STATUS_FAILED);
}

// Every name the shared library exports is in the committed list, under
// its version node, and every listed name is exported: a change of the
// interface is a change of the list.
TEST(SharedLibrary, ExportsExactlyTheCommittedSymbols)
{
    std::set<std::string> expected;
    std::ifstream list(QLCS_ENGINE_EXPECTED_SYMBOLS);
    for (std::string name; std::getline(list, name);) {
        if (!name.empty() && name[0] != '#') {
            expected.insert(name);
        }
    }
    // A list file that cannot be opened reads as no lines, so this catches a wrong path as well as
    // an empty list.
    ASSERT_FALSE(expected.empty());
    // Undefined symbols, which the library imports, are left out, and so are absolute ones (type
    // A), the form in which version nodes themselves appear.
    const std::set<std::string> exported =
        CommandLines(std::string("nm -D --defined-only ") + QLCS_ENGINE_SHARED + " | awk '$2 != \"A\" {print $3}'");
    // Checking each direction by name makes a failure say which symbol differs.
    for (const std::string &name : expected) {
        EXPECT_TRUE(exported.count(name)) << "missing: " << name;
    }
    for (const std::string &name : exported) {
        EXPECT_TRUE(expected.count(name)) << "exported but not in the list: " << name;
    }
    const std::set<std::string> soname =
        CommandLines(std::string("readelf -d ") + QLCS_ENGINE_SHARED + " | sed -n 's/.*(SONAME).*\\[\\(.*\\)\\]/\\1/p'");
    // Programs linked with the library record this name and look for it at load time, so changing
    // it breaks them. Comparing whole sets also refuses a missing or second entry.
    EXPECT_EQ(soname, std::set<std::string>{"libqlcs_engine.so.1"});
}

} // namespace
