/* The engine as a C host uses it, through <qlcs/engine.h> and nothing
 * else: strict conversion by IANA names in pieces of every size into room
 * of every size, faults placed and stepped over, the replacing and
 * dropping policies, names, sets and detection. Prints what failed and
 * exits 1; exits 0 when everything held. */
#include <qlcs/engine.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Raised by CHECK and by convert; main turns any value but 0 into exit status 1. */
static int failures = 0;

/* Reports and carries on, so code that can't go on after a failure, such as with a null converter,
   must test for that itself. The message arguments are evaluated only after the condition has
   failed, so a qlcs_engine_error(c) among them is read after the call it explains. At least a
   format string must follow the condition. */
#define CHECK(condition, ...)                                          \
    do {                                                               \
        if (!(condition)) {                                            \
            fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #condition); \
            fprintf(stderr, __VA_ARGS__);                              \
            fputc('\n', stderr);                                       \
            ++failures;                                                \
        }                                                              \
    } while (0)

/* What one conversion gave: the output, and the faults stepped over. */
struct outcome {
    /* Zeroed by convert before each run. Only the first 8 faults are recorded, and the fault count
       stops there too. */
    char output[256];
    size_t length;
    uint64_t offsets[8];
    uint64_t lines[8];
    int kinds[8];
    size_t faults;
    int status; /* the last status, INPUT_EMPTY when the conversion ended */
};

/* Converts `input` in pieces of `piece` bytes into room of `room` bytes,
 * stepping over each fault when `skip`, else stopping at it. */
static void convert(qlcs_engine_converter *c, const char *input, size_t n, size_t piece, size_t room, int skip,
                    struct outcome *got)
{
    /* The engine is told it has `room` bytes here, so room must not exceed 64; the callers use 1
       to 8. */
    char out[64];
    size_t at = 0;
    int calls;
    memset(got, 0, sizeof *got);
    /* Lets one converter serve many runs: offsets, lines and the count of skipped faults start
       over, which the callers' fixed expectations depend on. */
    qlcs_engine_reset(c);
    /* The bound turns a converter that stops making progress into a failed check instead of a
       hang. */
    for (calls = 0; calls < 10000; ++calls) {
        const size_t length = n - at < piece ? n - at : piece;
        /* Worked out anew for each call, because the engine may take less than it was offered.
           With n = 10, piece = 4 and everything taken, the calls start at 0, 4 and 8, and only the
           third, with 2 bytes, is the last. Once at reaches n, further calls offer 0 bytes with
           last still set, which lets pending output drain. */
        const int last = at + length == n;
        const char *in = input + at;
        size_t in_left = length;
        char *o = out;
        size_t o_left = room;
        got->status = qlcs_engine_feed(c, &in, &in_left, &o, &o_left, last);
        CHECK(in == input + at + (length - in_left), "the input pointer moves with the count");
        CHECK(o == out + (room - o_left), "the output pointer moves with the count");
        /* Output that would fill the array is left out rather than written past its end; the
           callers' length checks then fail. */
        if (got->length + (size_t)(o - out) < sizeof got->output) {
            memcpy(got->output + got->length, out, (size_t)(o - out));
            got->length += (size_t)(o - out);
        }
        /* Advances only by what was taken, so bytes the engine left are offered again in the next
           call. */
        at += length - in_left;
        if (got->status == QLCS_STATUS_FAULT) {
            qlcs_engine_fault fault;
            CHECK(qlcs_engine_fault_get(c, &fault) == 1, "a fault is there to read");
            if (got->faults < 8) {
                got->offsets[got->faults] = fault.offset;
                got->lines[got->faults] = fault.line;
                got->kinds[got->faults] = fault.kind;
                ++got->faults;
            }
            CHECK(fault.message != NULL && strstr(fault.message, "byte offset") != NULL, "%s", fault.message);
            if (!skip) {
                return;
            }
            /* After a skip the loop feeds again even if the fault lay in the final bytes, because
               only a feed with last set can report the end of the conversion. */
            CHECK(qlcs_engine_skip_fault(c) == QLCS_STATUS_INPUT_EMPTY, "%s", qlcs_engine_error(c));
            continue;
        }
        if (got->status == QLCS_STATUS_FAILED) {
            fprintf(stderr, "failed: %s\n", qlcs_engine_error(c));
            ++failures;
            return;
        }
        /* Before the last piece this status only asks for more input. Any status not handled here
           goes round again with an empty out buffer. */
        if (got->status == QLCS_STATUS_INPUT_EMPTY && last) {
            return;
        }
    }
    CHECK(0, "the conversion never ended");
}

static qlcs_engine_converter *open_or_fail(const char *from, const char *to, const qlcs_engine_options *options)
{
    /* Stays null when the open fails, so callers test the result before they use it. */
    qlcs_engine_converter *c = NULL;
    qlcs_engine_open_error why;
    const int status = qlcs_engine_open(from, to, options, &c, &why);
    CHECK(status == QLCS_OPEN_OK && c != NULL, "%s -> %s: %s", from, to, why.message);
    return c;
}

static void strict_in_pieces_and_skipping(void)
{
    /* Shift_JIS to UTF-8 by IANA names: あ, a malformed 81 20 on line 2,
     * い, and a lead byte cut off at the end on line 3. */
    static const char input[] = "\x82\xa0\n\x81\x20z\n\x82\xa2\x82";
    /* Of the malformed pair 81 20 only the 81 is stepped over; the 20 is converted as an ordinary
       space. The cut-off 82 at the end leaves nothing behind. */
    static const char whole[] = "\xe3\x81\x82\n z\n\xe3\x81\x84";
    const size_t n = sizeof input - 1;
    qlcs_engine_converter *c = open_or_fail("Shift_JIS", "UTF-8", NULL);
    size_t piece, room;
    struct outcome got;
    if (c == NULL) {
        return;
    }
    /* Pieces of 1 byte split the pair 82 A0 between calls, and room for 1 or 2 bytes is less than
       the three UTF-8 bytes of one kana. The expectations stay the same for every pairing, so no
       result may depend on where a buffer ends. */
    for (piece = 1; piece <= n; ++piece) {
        for (room = 1; room <= 8; ++room) {
            convert(c, input, n, piece, room, 0, &got);
            CHECK(got.status == QLCS_STATUS_FAULT, "piece %zu room %zu: strict stops", piece, room);
            /* Four bytes: the three of the first kana and the newline. They must have been
               delivered although the run ends in a fault. */
            CHECK(got.length == 4 && memcmp(got.output, "\xe3\x81\x82\n", 4) == 0,
                  "piece %zu room %zu: the text before the fault, %zu bytes", piece, room, got.length);
            CHECK(got.faults == 1 && got.offsets[0] == 3 && got.lines[0] == 2 && got.kinds[0] == QLCS_FAULT_MALFORMED,
                  "piece %zu room %zu: the fault at line 2, byte offset 3", piece, room);

            convert(c, input, n, piece, room, 1, &got);
            CHECK(got.status == QLCS_STATUS_INPUT_EMPTY, "piece %zu room %zu: goes on to the end", piece, room);
            CHECK(got.length == sizeof whole - 1 && memcmp(got.output, whole, got.length) == 0,
                  "piece %zu room %zu: the text around the faults", piece, room);
            /* Offset 9 is the last of the 10 input bytes. A lone lead byte counts as cut off only
               once the input is known to be over; until then it could be the start of a pair. */
            CHECK(got.faults == 2 && got.offsets[1] == 9 && got.lines[1] == 3 && got.kinds[1] == QLCS_FAULT_CUT_OFF,
                  "piece %zu room %zu: the second fault at line 3, byte offset 9", piece, room);
            CHECK(qlcs_engine_skipped(c) == 2, "piece %zu room %zu: two faults stepped over", piece, room);
        }
    }
    /* Feeding past the end would lose the bytes: refused. */
    {
        /* Depends on the state the loops leave behind: the last convert ran to the end, and no
           reset comes between. */
        const char *in = "x";
        size_t in_left = 1;
        char out[8];
        char *o = out;
        size_t o_left = sizeof out;
        CHECK(qlcs_engine_feed(c, &in, &in_left, &o, &o_left, 1) == QLCS_STATUS_FAILED, "fed after the end");
        CHECK(in_left == 1 && o_left == sizeof out, "nothing taken, nothing written");
        CHECK(strstr(qlcs_engine_error(c), "complete") != NULL, "%s", qlcs_engine_error(c));
    }
    qlcs_engine_close(c);
}

static void replacing_and_dropping(void)
{
    static const char input[] = "emoji \xf0\x9f\x98\x80 here";
    qlcs_engine_options options;
    qlcs_engine_converter *c;
    char *output = NULL;
    size_t length = 0;
    qlcs_engine_fault first;

    qlcs_engine_options_init(&options);
    options.policy = QLCS_POLICY_REPLACE;
    c = open_or_fail("UTF-8", "Shift_JIS", &options);
    if (c != NULL) {
        CHECK(qlcs_engine_convert(c, input, sizeof input - 1, &output, &length) == QLCS_STATUS_INPUT_EMPTY,
              "%s", qlcs_engine_error(c));
        /* 6 bytes before the emoji, 1 for the question mark and 5 after it make 12. */
        CHECK(length == 12 && memcmp(output, "emoji ? here", 12) == 0, "replaced by the target's own ?");
        CHECK(qlcs_engine_replaced(c) == 1, "one replaced");
        /* The fault describes the source: the emoji starts at byte 6 and takes 4 bytes of UTF-8,
           whatever was written in its place. */
        CHECK(qlcs_engine_first_replaced(c, &first) == 1 && first.offset == 6 && first.has_code_point &&
                  first.code_point == 0x1F600 && first.length == 4,
              "the first replacement placed");
        /* The output was allocated by the engine's convert call, so it goes back through the
           engine's own free function. */
        qlcs_engine_free(output);
        qlcs_engine_close(c);
    }

    /* The rest of options still holds from the case above, including the replace policy. Three
       bytes are given and two come out, so the result is 6 + 2 + 5 = 13 bytes. */
    options.replacement = "\xef\xbc\x9f"; /* a full-width question mark, written 81 48 in Shift_JIS */
    options.replacement_length = 3;
    c = open_or_fail("UTF-8", "Shift_JIS", &options);
    if (c != NULL) {
        CHECK(qlcs_engine_convert(c, input, sizeof input - 1, &output, &length) == QLCS_STATUS_INPUT_EMPTY,
              "%s", qlcs_engine_error(c));
        CHECK(length == 13 && memcmp(output, "emoji \x81\x48 here", 13) == 0, "the caller's replacement");
        qlcs_engine_free(output);
        qlcs_engine_close(c);
    }

    /* Starting afresh also clears the replacement set above; left in place, it would make the open
       fail, since dropping with a replacement is refused. */
    qlcs_engine_options_init(&options);
    options.policy = QLCS_POLICY_DROP;
    c = open_or_fail("utf8", "sjis", &options);
    if (c != NULL) {
        CHECK(qlcs_engine_convert(c, input, sizeof input - 1, &output, &length) == QLCS_STATUS_INPUT_EMPTY,
              "%s", qlcs_engine_error(c));
        /* The spaces on both sides of the emoji remain, hence two in a row and 6 + 5 = 11 bytes. */
        CHECK(length == 11 && memcmp(output, "emoji  here", 11) == 0, "dropped");
        /* The same counter serves both policies, so a dropped character counts as replaced. */
        CHECK(qlcs_engine_replaced(c) == 1, "one left out");
        qlcs_engine_free(output);
        qlcs_engine_close(c);
    }
}

static void refusals(void)
{
    /* Any non-null address will do: it is never dereferenced, and it makes the c == NULL in the
       first check prove that the open wrote to c. */
    qlcs_engine_converter *c = (qlcs_engine_converter *)&failures; /* set to null by a refusal */
    qlcs_engine_open_error why;
    qlcs_engine_options options;
    CHECK(qlcs_engine_open("no-such-set", "UTF-8", NULL, &c, &why) == QLCS_OPEN_UNKNOWN_NAME && c == NULL,
          "%s", why.message);
    CHECK(strstr(why.message, "no-such-set") != NULL, "%s", why.message);
    /* The options are reset before each case, so that each refusal has a single cause. */
    qlcs_engine_options_init(&options);
    options.policy = QLCS_POLICY_DROP;
    options.replacement = "*";
    options.replacement_length = 1;
    CHECK(qlcs_engine_open("UTF-8", "Shift_JIS", &options, &c, &why) == QLCS_OPEN_BAD_ARGUMENT, "%s", why.message);
    qlcs_engine_options_init(&options);
    options.plugin_path = "/nonexistent/libqlcs.so";
    CHECK(qlcs_engine_open("UTF-8", "Shift_JIS", &options, &c, &why) == QLCS_OPEN_PLUGIN_NOT_FOUND, "%s",
          why.message);
    qlcs_engine_options_init(&options);
    options.policy = 7;
    CHECK(qlcs_engine_open("UTF-8", "Shift_JIS", &options, &c, &why) == QLCS_OPEN_BAD_ARGUMENT, "%s", why.message);
    CHECK(qlcs_engine_open(NULL, "Shift_JIS", NULL, &c, &why) == QLCS_OPEN_BAD_ARGUMENT, "%s", why.message);
}

static void names_sets_and_detection(void)
{
    char canonical[32];
    size_t i, sets = 0, writable = 0;
    int found_sjis = 0;
    qlcs_engine_charset_info info;
    qlcs_engine_detection detection;

    /* The length returned counts the closing NUL: 4 letters and 1 make 5. An unknown name gives 0,
       which therefore can't be mistaken for a length. */
    CHECK(qlcs_engine_resolve("SHIFT_JIS", canonical, sizeof canonical) == 5 && strcmp(canonical, "sjis") == 0,
          "Shift_JIS is sjis");
    CHECK(qlcs_engine_resolve("utf16le", canonical, 4) == 9, "the length asked for when it does not fit");
    CHECK(qlcs_engine_resolve("no-such-set", canonical, sizeof canonical) == 0, "unknown");
    /* The list has no count of its own; the call returns 0 for the first index past the end. */
    for (i = 0; qlcs_engine_charset(i, &info); ++i) {
        ++sets;
        /* Compared with 0 so that each writable entry adds exactly 1, whatever non-zero value the
           flag has. */
        writable += info.writable != 0;
        CHECK(info.name != NULL && info.canonical != NULL && info.description != NULL, "entry %zu", i);
        CHECK(qlcs_engine_resolve(info.name, canonical, sizeof canonical) != 0 &&
                  strcmp(canonical, info.canonical) == 0,
              "%s resolves to %s, as listed", info.name, info.canonical);
        found_sjis |= strcmp(info.name, "Shift_JIS") == 0 && strcmp(info.canonical, "sjis") == 0 && info.is_alias;
    }
    /* Loose bounds, so that names can be added without touching the test; at least one set must be
       readable only. */
    CHECK(sets > 20 && writable < sets, "%zu names, %zu writable", sets, writable);
    CHECK(found_sjis, "Shift_JIS listed as another name of sjis");

    /* Five two-byte hiragana, each with the lead byte A4. */
    CHECK(qlcs_engine_detect("\xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf", 10, 1, NULL, &detection) == 0, "%s",
          detection.evidence);
    CHECK(strcmp(detection.name, "EUC-JP") == 0, "EUC-JP kana detected: \"%s\" (%s)", detection.name,
          detection.evidence);
    /* A plug-in that can't be loaded gives -1, distinct from the 0 of a detection that ran. */
    CHECK(qlcs_engine_detect("x", 1, 1, "/nonexistent/libqlcs.so", &detection) == -1, "no plug-in");
}

int main(void)
{
    CHECK(qlcs_engine_version() == QLCS_ENGINE_VERSION, "the library's version is the header's");
    CHECK(strcmp(qlcs_engine_version_string(), "1.0.0") == 0, "%s", qlcs_engine_version_string());
    /* The groups share nothing but the failure count, and all of them run even when an earlier one
       has failed, so one run reports everything. */
    strict_in_pieces_and_skipping();
    replacing_and_dropping();
    refusals();
    names_sets_and_detection();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}
