// <qlcs/engine.h>: the C interface, a thin layer over the C++ Converter
// (one engine; C callers get its strings and records through the handle).
// Nothing is thrown across it: every entry catches what the C++ side may
// throw (only std::bad_alloc, in practice) and returns a status.
#include <qlcs/engine.h>

#include <qlcs/charsets.hpp>
#include <qlcs/detect.hpp>
#include <qlcs/engine.hpp>

#include "charset_names.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

// Lets C code drive the C++ Converter through a heap-allocated handle that holds one converter by
// value. Opening checks the C options, translates them and gives out a handle only once the
// converter reports itself ok; closing deletes it. Between the two, calls on the handle share that
// converter's state: input position, counts, current fault and error text. Enums become C status
// codes on the way out, and text is either copied into the caller's arrays or lent as pointers
// into the converter's own strings. The charset listing, name lookup and detection calls need no
// handle.
struct qlcs_engine_converter {
    qlcs_engine::Converter converter;
};

namespace {

// Two levels are needed because # takes its argument unexpanded: QLCS_ENGINE_STRING2 alone would
// yield the text "QLCS_ENGINE_VERSION_MAJOR" instead of its number.
#define QLCS_ENGINE_STRING2(x) #x
#define QLCS_ENGINE_STRING(x) QLCS_ENGINE_STRING2(x)

// Text longer than the array is cut, but the result still ends in a NUL. Going through "%s" keeps
// a percent sign in the text from being read as a conversion.
void Say(char *into, size_t room, const std::string &text)
{
    snprintf(into, room, "%s", text.c_str());
}

// Hands the status back so that a caller can record the failure and return it in one statement;
// the details are dropped when the C caller passed no error struct.
int OpenFailed(qlcs_engine_open_error *error, int status, const std::string &message)
{
    if (error != nullptr) {
        error->status = status;
        Say(error->message, sizeof error->message, message);
    }
    return status;
}

int OpenStatus(qlcs_engine::OpenError why)
{
    switch (why) {
    case qlcs_engine::OpenError::None: return QLCS_OPEN_OK;
    case qlcs_engine::OpenError::UnknownName: return QLCS_OPEN_UNKNOWN_NAME;
    case qlcs_engine::OpenError::NoSuchPair: return QLCS_OPEN_NO_SUCH_PAIR;
    case qlcs_engine::OpenError::PluginNotFound: return QLCS_OPEN_PLUGIN_NOT_FOUND;
    case qlcs_engine::OpenError::ServicesFailed: return QLCS_OPEN_SERVICES_FAILED;
    case qlcs_engine::OpenError::Unsupported: return QLCS_OPEN_UNSUPPORTED;
    case qlcs_engine::OpenError::BadArgument: return QLCS_OPEN_BAD_ARGUMENT;
    case qlcs_engine::OpenError::NoMemory: return QLCS_OPEN_NO_MEMORY;
    }
    // Reached only by a value outside the cases above. It must not become QLCS_OPEN_OK, since
    // qlcs_engine_open deletes the converter on this path.
    return QLCS_OPEN_BAD_ARGUMENT;
}

int StatusOf(qlcs_engine::Status status)
{
    switch (status) {
    case qlcs_engine::Status::InputEmpty: return QLCS_STATUS_INPUT_EMPTY;
    case qlcs_engine::Status::OutputFull: return QLCS_STATUS_OUTPUT_FULL;
    case qlcs_engine::Status::Fault: return QLCS_STATUS_FAULT;
    case qlcs_engine::Status::Failed: return QLCS_STATUS_FAILED;
    }
    // An unexpected value ends as a failure, which also stops the loop in qlcs_engine_convert, as
    // that goes on only while the output is full.
    return QLCS_STATUS_FAILED;
}

// The options as the C++ side takes them; false with the reason when a
// value is out of range.
bool TakeOptions(const qlcs_engine_options *given, qlcs_engine::Options *options, std::string *why)
{
    // No options at all is valid and leaves the defaults of the C++ Options in place.
    if (given == nullptr) {
        return true;
    }
    // Checked before any later field is read, because a shorter struct may not contain them. A
    // struct that was only zeroed has size 0 and is refused here; a larger one passes and its
    // extra bytes are ignored.
    if (given->struct_size < sizeof(qlcs_engine_options)) {
        *why = "options of " + std::to_string(given->struct_size) + " bytes: fill them with qlcs_engine_options_init";
        return false;
    }
    // The range test depends on STRICT and TRANSLIT being the lowest and highest policy values,
    // and it is what makes the cast to Policy below valid. A policy added outside that range needs
    // this line changed.
    if (given->policy < QLCS_POLICY_STRICT || given->policy > QLCS_POLICY_TRANSLIT) {
        *why = "unknown policy " + std::to_string(given->policy);
        return false;
    }
    if (given->line_end < QLCS_LINE_END_KEEP || given->line_end > QLCS_LINE_END_MAC) {
        *why = "unknown line end " + std::to_string(given->line_end);
        return false;
    }
    if (given->replacement == nullptr && given->replacement_length != 0) {
        *why = "a replacement length without the replacement";
        return false;
    }
    options->policy = qlcs_engine::Policy(given->policy);
    options->writeByteOrderMark = given->byte_order_mark != 0;
    options->lineEnd = qlcs_engine::LineEnd(given->line_end);
    // A null pointer keeps the default replacement, while a non-null pointer with length 0 sets an
    // empty one. The explicit length lets the replacement contain zero bytes, as a UTF-16
    // character may.
    if (given->replacement != nullptr) {
        options->replacement.assign(given->replacement, given->replacement_length);
    }
    // Zero, which qlcs_engine_options_init leaves here, means the default block size.
    if (given->block_size != 0) {
        options->blockSize = given->block_size;
    }
    if (given->plugin_path != nullptr) {
        options->plugin = given->plugin_path;
    }
    if (given->base_dir != nullptr) {
        options->baseDir = given->base_dir;
    }
    return true;
}

// Copies the numbers but only lends the bytes and the message: both pointers lead into the strings
// of `from` and hold only while that Fault lives unchanged. The bytes go with their length and may
// include zeros.
void FillFault(const qlcs_engine::Fault &from, qlcs_engine_fault *to)
{
    to->kind = int(from.kind);
    to->offset = from.offset;
    to->line = from.line;
    to->bytes = reinterpret_cast<const unsigned char *>(from.bytes.data());
    to->length = from.bytes.size();
    to->has_code_point = from.hasCodePoint ? 1 : 0;
    to->code_point = from.codePoint;
    to->message = from.message.c_str();
}

} // namespace

extern "C" {

unsigned long qlcs_engine_version(void) { return QLCS_ENGINE_VERSION; }

const char *qlcs_engine_version_string(void)
{
    return QLCS_ENGINE_STRING(QLCS_ENGINE_VERSION_MAJOR) "." QLCS_ENGINE_STRING(
        QLCS_ENGINE_VERSION_MINOR) "." QLCS_ENGINE_STRING(QLCS_ENGINE_VERSION_PATCH);
}

const char *qlcs_engine_default_plugin(void)
{
    try {
        // Keeps the text alive after the return, separately for each thread. The next call on the
        // same thread overwrites it, so a caller who needs it longer must copy it.
        thread_local std::string path;
        path = qlcs_engine::DefaultPluginPath();
        return path.c_str();
    } catch (...) {
        return "";
    }
}

void qlcs_engine_options_init(qlcs_engine_options *options)
{
    if (options == nullptr) {
        return;
    }
    // Zero or null in the remaining fields is what TakeOptions reads as "keep the default", so a
    // caller sets only what should differ.
    memset(options, 0, sizeof *options);
    options->struct_size = sizeof *options;
    options->policy = QLCS_POLICY_STRICT;
    options->line_end = QLCS_LINE_END_KEEP;
}

// On success the caller owns the handle and must pass it to qlcs_engine_close. On failure
// *converter is null, so there is nothing to close, and the reason is in the returned status and,
// if given, in *error.
int qlcs_engine_open(const char *from, const char *to, const qlcs_engine_options *given,
                     qlcs_engine_converter **converter, qlcs_engine_open_error *error)
{
    if (error != nullptr) {
        error->status = QLCS_OPEN_OK;
        error->message[0] = '\0';
    }
    if (converter == nullptr) {
        return OpenFailed(error, QLCS_OPEN_BAD_ARGUMENT, "no place for the converter");
    }
    *converter = nullptr;
    try {
        qlcs_engine::Options options;
        std::string why;
        if (!TakeOptions(given, &options, &why)) {
            return OpenFailed(error, QLCS_OPEN_BAD_ARGUMENT, why);
        }
        auto *opened = new qlcs_engine_converter{qlcs_engine::Converter(from, to, options)};
        // The constructor reports a failed open through ok() rather than by its result, so the
        // object exists even then and has to be deleted here.
        if (!opened->converter.ok()) {
            // The message is copied out before the delete, because error() belongs to the
            // converter.
            const int status = OpenFailed(error, OpenStatus(opened->converter.openError()), opened->converter.error());
            delete opened;
            return status;
        }
        *converter = opened;
        return QLCS_OPEN_OK;
    } catch (const std::bad_alloc &) {
        return OpenFailed(error, QLCS_OPEN_NO_MEMORY, "not enough memory to open the converter");
    } catch (...) {
        return OpenFailed(error, QLCS_OPEN_NO_MEMORY, "the converter could not be made");
    }
}

// A null handle is allowed, as delete ignores it. Strings lent by qlcs_engine_error and the fault
// calls end with the handle.
void qlcs_engine_close(qlcs_engine_converter *converter) { delete converter; }

// Moves the caller's pointers and counts past what was used, so the same variables can go straight
// into the next call. With 10 bytes given and 7 consumed, *input advances by 7 and *input_left
// becomes 3. If the converter throws, none of the four is changed.
int qlcs_engine_feed(qlcs_engine_converter *converter, const char **input, size_t *input_left, char **output,
                     size_t *output_left, int last)
{
    if (converter == nullptr || input_left == nullptr || output == nullptr || output_left == nullptr) {
        return QLCS_STATUS_FAILED;
    }
    const size_t n = *input_left;
    if (n != 0 && (input == nullptr || *input == nullptr)) {
        return QLCS_STATUS_FAILED;
    }
    if (*output_left != 0 && *output == nullptr) {
        return QLCS_STATUS_FAILED;
    }
    // Empty input or output may come with a null pointer; these one-byte places give Feed a real
    // address instead. Nothing may be written to `room`, since the check above lets *output be
    // null only when *output_left is 0.
    static const char kNothing = 0;
    const char *piece = n != 0 ? *input : &kNothing;
    char room = 0;
    char *into = *output != nullptr ? *output : &room;
    try {
        const qlcs_engine::Result result = converter->converter.Feed(piece, n, into, *output_left, last != 0);
        // With no input, `input` itself may be null and must not be dereferenced.
        if (n != 0) {
            *input += result.consumed;
        }
        *input_left -= result.consumed;
        if (*output != nullptr) {
            *output += result.written;
        }
        *output_left -= result.written;
        return StatusOf(result.status);
    } catch (...) {
        return QLCS_STATUS_FAILED;
    }
}

// Converts a whole text in one call. After a fault or failure reported by the feed, *output still
// holds what was converted up to then, so the caller frees it with qlcs_engine_free whatever the
// status; it stays null when memory runs out here.
int qlcs_engine_convert(qlcs_engine_converter *converter, const char *input, size_t input_length, char **output,
                        size_t *output_length)
{
    if (converter == nullptr || output == nullptr || output_length == nullptr ||
        (input == nullptr && input_length != 0)) {
        return QLCS_STATUS_FAILED;
    }
    *output = nullptr;
    *output_length = 0;
    // Drops what an earlier conversion left in the converter, so each call starts afresh.
    converter->converter.Reset();
    // Grown with realloc, which moves a large block by remapping its pages
    // rather than copying it: the peak stays near the output's own size.
    size_t room = input_length + input_length / 2 + 64;
    char *bytes = static_cast<char *>(malloc(room));
    if (bytes == nullptr) {
        return QLCS_STATUS_FAILED;
    }
    size_t length = 0;
    const char *in = input;
    size_t left = input_length;
    int status = QLCS_STATUS_OUTPUT_FULL;
    while (status == QLCS_STATUS_OUTPUT_FULL) {
        // Each feed gets at least 64 free bytes. For 1000 input bytes the block starts at 1564;
        // once fewer than 64 are free it grows to 1564 + 782 + 4096 = 6442.
        if (room - length < 64) {
            const size_t larger = room + room / 2 + 4096;
            // `larger` is not above `room` if the sum wrapped around, and that counts as a failed
            // allocation. A failed realloc leaves the old block allocated, hence the free below.
            char *grown = larger > room ? static_cast<char *>(realloc(bytes, larger)) : nullptr;
            if (grown == nullptr) {
                free(bytes);
                return QLCS_STATUS_FAILED;
            }
            bytes = grown;
            room = larger;
        }
        char *out = bytes + length;
        size_t outLeft = room - length;
        // `last` is 1 on every round because all the remaining input is always present; `in` and
        // `left` carry the position from round to round.
        status = qlcs_engine_feed(converter, &in, &left, &out, &outLeft, 1);
        length = size_t(out - bytes);
    }
    *output = bytes;
    *output_length = length;
    return status;
}

// The block comes from malloc and realloc, so it must be released by free and not by delete.
void qlcs_engine_free(void *bytes) { free(bytes); }

int qlcs_engine_convert_stream(qlcs_engine_converter *converter, qlcs_engine_read_fn read,
                               qlcs_engine_write_fn write, void *context, unsigned threads)
{
    if (converter == nullptr || read == nullptr || write == nullptr) {
        return QLCS_STATUS_FAILED;
    }
    try {
        const qlcs_engine::Status status = converter->converter.ConvertAll(
            [&](void *buffer, size_t room) { return read(context, buffer, room); },
            [&](const void *bytes, size_t n) { return write(context, bytes, n) != 0; }, threads);
        return StatusOf(status);
    } catch (...) {
        return QLCS_STATUS_FAILED;
    }
}

// Returns 1 with *fault filled, or 0 with it untouched when there is no fault. The pointers in it
// are borrowed from the converter.
int qlcs_engine_fault_get(const qlcs_engine_converter *converter, qlcs_engine_fault *fault)
{
    if (converter == nullptr || fault == nullptr || converter->converter.fault() == nullptr) {
        return 0;
    }
    FillFault(*converter->converter.fault(), fault);
    return 1;
}

int qlcs_engine_skip_fault(qlcs_engine_converter *converter)
{
    if (converter == nullptr) {
        return QLCS_STATUS_FAILED;
    }
    // QLCS_STATUS_INPUT_EMPTY serves here simply as the success value; it says nothing about input
    // being used up.
    return converter->converter.SkipFault() ? QLCS_STATUS_INPUT_EMPTY : QLCS_STATUS_FAILED;
}

int qlcs_engine_switch_source(qlcs_engine_converter *converter, const char *from)
{
    if (converter == nullptr) {
        return QLCS_STATUS_FAILED;
    }
    try {
        return converter->converter.SwitchSource(from) ? QLCS_STATUS_INPUT_EMPTY : QLCS_STATUS_FAILED;
    } catch (const std::bad_alloc &) {
        return QLCS_STATUS_FAILED;
    }
}

uint64_t qlcs_engine_skipped(const qlcs_engine_converter *converter)
{
    return converter != nullptr ? converter->converter.skipped() : 0;
}

uint64_t qlcs_engine_replaced(const qlcs_engine_converter *converter)
{
    return converter != nullptr ? converter->converter.replaced() : 0;
}

int qlcs_engine_first_replaced(const qlcs_engine_converter *converter, qlcs_engine_fault *first)
{
    if (converter == nullptr || first == nullptr || converter->converter.firstReplaced() == nullptr) {
        return 0;
    }
    FillFault(*converter->converter.firstReplaced(), first);
    return 1;
}

const char *qlcs_engine_error(const qlcs_engine_converter *converter)
{
    return converter != nullptr ? converter->converter.error().c_str() : "no converter";
}

void qlcs_engine_reset(qlcs_engine_converter *converter)
{
    if (converter != nullptr) {
        converter->converter.Reset();
    }
}

void qlcs_engine_next_input(qlcs_engine_converter *converter)
{
    if (converter != nullptr) {
        converter->converter.NextInput();
    }
}

// Returns the size needed with the terminating NUL, or 0 for an unknown name, and writes only when
// all of it fits. A five-letter name returns 6: with room for 5 nothing is written, with 6 it is.
// A null `canonical` just asks for the size.
size_t qlcs_engine_resolve(const char *name, char *canonical, size_t room)
{
    // The listing's own lookup, so that a name resolves to what
    // qlcs_engine_charset lists as its canonical name.
    qlcs_engine::CharSetInfo set;
    if (name == nullptr || !qlcs_engine::FindCharSet(name, &set)) {
        return 0;
    }
    const char *found = set.canonical;
    const size_t length = strlen(found);
    if (canonical != nullptr && length < room) {
        memcpy(canonical, found, length + 1);
    }
    return length + 1;
}

// Sizes its result as qlcs_engine_resolve does: a return value greater than `room` means nothing
// was written. 0 covers a null name, no near names and lack of memory alike.
size_t qlcs_engine_nearest_names(const char *name, char *names, size_t room)
{
    if (name == nullptr) {
        return 0;
    }
    try {
        const std::string nearest = qlcs_engine::NearestNames(name);
        if (nearest.empty()) {
            return 0;
        }
        if (names != nullptr && nearest.size() < room) {
            memcpy(names, nearest.c_str(), nearest.size() + 1);
        }
        return nearest.size() + 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// Returns 0 and leaves *info untouched when CharSetAt has no entry for the index.
int qlcs_engine_charset(size_t index, qlcs_engine_charset_info *info)
{
    qlcs_engine::CharSetInfo set;
    if (info == nullptr || !qlcs_engine::CharSetAt(index, &set)) {
        return 0;
    }
    memset(info, 0, sizeof *info);
    info->name = set.name;
    info->canonical = set.canonical;
    info->description = set.description;
    info->note = set.note;
    info->is_alias = set.alias ? 1 : 0;
    info->min_bytes = set.minBytes;
    info->max_bytes = set.maxBytes;
    info->readable = set.readable ? 1 : 0;
    info->writable = set.writable ? 1 : 0;
    info->line_ends_rewritable = set.lineEndsRewritable ? 1 : 0;
    return 1;
}

// Loads the plug-in for this one call and copies the findings into the caller's struct, so nothing
// in it needs freeing. On -1 the evidence field carries the reason, unless `detection` itself is
// null.
int qlcs_engine_detect(const void *data, size_t n, int complete, const char *plugin_path,
                       qlcs_engine_detection *detection)
{
    if (detection == nullptr) {
        return -1;
    }
    memset(detection, 0, sizeof *detection);
    if (data == nullptr && n != 0) {
        Say(detection->evidence, sizeof detection->evidence, "no data");
        return -1;
    }
    try {
        // A null path and an empty one both select the default plug-in.
        const std::string path =
            plugin_path != nullptr && *plugin_path != '\0' ? plugin_path : qlcs_engine::DefaultPluginPath();
        qlcs_host::Plugin plugin(path.c_str());
        if (!plugin.ok()) {
            Say(detection->evidence, sizeof detection->evidence, "the plug-in is not loaded: " + plugin.error());
            return -1;
        }
        // Gives Detect a valid address when there is no data, as null is accepted with n of 0.
        static const uint8_t kNothing = 0;
        const qlcs_engine::Detector detector(plugin);
        const qlcs_engine::Detection found =
            detector.Detect(n != 0 ? static_cast<const uint8_t *>(data) : &kNothing, n, complete != 0);
        Say(detection->name, sizeof detection->name, found.name);
        detection->byte_order_mark = found.byteOrderMark ? 1 : 0;
        Say(detection->evidence, sizeof detection->evidence, found.evidence);
        return 0;
    } catch (...) {
        Say(detection->evidence, sizeof detection->evidence, "not enough memory to detect");
        return -1;
    }
}

} // extern "C"
