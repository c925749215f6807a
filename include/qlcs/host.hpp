// qlcs: the C++ layer for hosts that load the plug-in at run time.
//
//   qlcs_host::Plugin plugin("/opt/qlcs/lib/libqlcs.so");     // dlopen, "qlcs", all 19 functions
//   qlcs_host::CharSet sjis(plugin, "sjis");                    // base directory: the plug-in's own
//   qlcs_host::Mapping toUtf8(sjis, "utf8");
//   std::string text = toUtf8.Convert(input);                   // sized by "MapExpFactor", retried
//   if (!toUtf8.failure().ok()) { puts(toUtf8.error().c_str()); }
//
// Plugin owns the loaded library; CharSet owns one `_CharSet` handle with its
// host record and the character set opened on it; Mapping owns the handle's
// mapping. Each keeps alive what it needs: a CharSet holds the library
// loaded, a Mapping holds its CharSet's handle, so objects may be moved,
// kept in containers and destroyed in any order. A handle points at its host
// record and at its name and directory strings, which the plug-in reads on
// later calls, so all of them live in heap storage that never moves.
//
// Nothing here throws (allocation failure of the standard containers aside)
// and the header builds with -fno-exceptions. Every failure is recorded as
// an Error that names the call and the status it returned.
//
// Threads: a handle, and the mappings made on it, must be used by one thread
// at a time. Different CharSet objects may be used on different threads at
// once. A Plugin may be shared by threads that only read it (functions(),
// DefaultBaseDir(), opening CharSets on it); Open and Close it on one.
#ifndef QLCS_HOST_HPP
#define QLCS_HOST_HPP

#include <qlcs/charset.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__has_include)
#if __has_include(<span>) && __cplusplus >= 202002L
#include <span>
#define QLCS_HOST_HAS_SPAN 1
#endif
#endif

namespace qlcs_host {

// The name of a plug-in status, for messages.
inline const char *StatusName(int status)
{
    switch (status) {
    case QLCS_OK: return "ok";
    case QLCS_CUT_SHORT: return "cut short";
    case QLCS_FAILED: return "failed";
    default: return "unknown status";
    }
}

// What went wrong, if anything. `call` is what failed: a descriptor key
// ("CharSetInit", "MappingNew", "MapString") when the plug-in returned a
// failing status or the request was refused before the call, or "dlopen",
// "dlsym", "qlcs" when loading the plug-in failed; null when nothing failed.
// `returned` is true when `status` is what the plug-in returned; for
// everything else (an input too long for its 32-bit lengths, a plug-in that
// does not load) it is false and `status` is QLCS_FAILED. `message` is one
// line that says all of it, e.g.
//   CharSetInit returned -2 (failed): "sjis" with base directory "/opt/x/lib/"
//   MapString not called: an input of 4294967296 bytes is longer than ...
struct Error {
    const char *call = nullptr;
    bool returned = false;
    int status = QLCS_OK;
    std::string message;

    bool ok() const { return call == nullptr; }

    // The plug-in returned `status` from `call`; `about` says on what.
    static Error Returned(const char *call, int status, const std::string &about)
    {
        Error e;
        e.call = call;
        e.returned = true;
        e.status = status;
        e.message = std::string(call) + " returned " + std::to_string(status) + " (" + StatusName(status) + ")";
        if (!about.empty()) {
            e.message += ": " + about;
        }
        return e;
    }

    // `call` was not made, since `why`.
    static Error Refused(const char *call, const std::string &why)
    {
        return Other(call, std::string(call) + " not called: " + why);
    }

    // `call`, one of the loader's or a check of its result, failed: `why`.
    static Error Failed(const char *call, const std::string &why)
    {
        return Other(call, std::string(call) + " failed: " + why);
    }

private:
    static Error Other(const char *call, std::string message)
    {
        Error e;
        e.call = call;
        e.status = QLCS_FAILED;
        e.message = std::move(message);
        return e;
    }
};

namespace detail {

// The directory of the loaded object that holds `address`, with a trailing
// "/" (symbolic links resolved); empty when the loader cannot tell.
inline std::string DirectoryOfObject(const void *address)
{
    Dl_info info;
    memset(&info, 0, sizeof info);
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return std::string();
    }
    std::string path = info.dli_fname;
    if (char *resolved = realpath(info.dli_fname, nullptr)) {
        path = resolved;
        free(resolved);
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The value word of the entry with this key, or null. Walks the entries up
// to the null key, as every host must, and never further than a descriptor
// can be.
inline const _CSetDescValue *FindValue(const _CSetDescriptor *descriptor, const char *key)
{
    if (descriptor == nullptr) {
        return nullptr;
    }
    const _CSetDescEntry *entry = descriptor->entries;
    for (int i = 0; i < 4 * QLCS_DESCRIPTOR_ENTRIES && entry->key != nullptr; ++i, ++entry) {
        if (strcmp(entry->key, key) == 0) {
            return &entry->value;
        }
    }
    return nullptr;
}

struct PluginState;

} // namespace detail

class Plugin;

// The 19 descriptor functions, each under the name of its `_CSetDescValue`
// member. Filled from the one key list in ForEachEntry.
struct Functions {
    QLCSCharSetInitFn charSetInit = nullptr;
    QLCSCharSetDestroyFn charSetDestroy = nullptr;
    QLCSMappingNewFn mappingNew = nullptr;
    QLCSMapExpFactorFn mapExpFactor = nullptr;
    QLCSMapInitFn mapInit = nullptr;
    QLCSMapStringFn mapString = nullptr;
    QLCSMapStringFreeFn mapStringFree = nullptr;
    QLCSMapFreeFn mapFree = nullptr;
    QLCSMappingDestroyFn mappingDestroy = nullptr;
    QLCSStrncpyFn strncpyFn = nullptr;
    QLCSStrncatFn strncatFn = nullptr;
    QLCSStrchrFn strchrFn = nullptr;
    QLCSStrrchrFn strrchrFn = nullptr;
    QLCSNextCharFn nextChar = nullptr;
    QLCSCurrCharFn currChar = nullptr;
    QLCSCharlenFn charlen = nullptr;
    QLCSCharncpyFn charncpy = nullptr;
    QLCSCharncatFn charncat = nullptr;
    QLCSCharcatFn charcat = nullptr;

    // The key list: visit(key, member of Functions, member of _CSetDescValue)
    // for every descriptor function, in the descriptor's order.
    template <class Visit>
    static void ForEachEntry(Visit &&visit)
    {
        visit("CharSetInit", &Functions::charSetInit, &_CSetDescValue::charSetInit);
        visit("CharSetDestroy", &Functions::charSetDestroy, &_CSetDescValue::charSetDestroy);
        visit("MappingNew", &Functions::mappingNew, &_CSetDescValue::mappingNew);
        visit("MapExpFactor", &Functions::mapExpFactor, &_CSetDescValue::mapExpFactor);
        visit("MapInit", &Functions::mapInit, &_CSetDescValue::mapInit);
        visit("MapString", &Functions::mapString, &_CSetDescValue::mapString);
        visit("MapStringFree", &Functions::mapStringFree, &_CSetDescValue::mapStringFree);
        visit("MapFree", &Functions::mapFree, &_CSetDescValue::mapFree);
        visit("MappingDestroy", &Functions::mappingDestroy, &_CSetDescValue::mappingDestroy);
        visit("strncpy", &Functions::strncpyFn, &_CSetDescValue::strncpyFn);
        visit("strncat", &Functions::strncatFn, &_CSetDescValue::strncatFn);
        visit("strchr", &Functions::strchrFn, &_CSetDescValue::strchrFn);
        visit("strrchr", &Functions::strrchrFn, &_CSetDescValue::strrchrFn);
        visit("nextchar", &Functions::nextChar, &_CSetDescValue::nextChar);
        visit("currchar", &Functions::currChar, &_CSetDescValue::currChar);
        visit("charlen", &Functions::charlen, &_CSetDescValue::charlen);
        visit("charncpy", &Functions::charncpy, &_CSetDescValue::charncpy);
        visit("charncat", &Functions::charncat, &_CSetDescValue::charncat);
        visit("charcat", &Functions::charcat, &_CSetDescValue::charcat);
    }

    // Fills every function from the descriptor. A key that is missing, or
    // whose value is null, fails the whole load: the table keeps what it had
    // and *missing (when given) names the first such key. A table loaded
    // this way holds nothing loaded; the caller keeps the plug-in loaded (or
    // linked in) while it uses the table.
    bool Load(const _CSetDescriptor *descriptor, const char **missing = nullptr)
    {
        Functions found;
        const char *absent = nullptr;
        ForEachEntry([&](const char *key, auto slot, auto member) {
            const _CSetDescValue *value = detail::FindValue(descriptor, key);
            if (value != nullptr) {
                found.*slot = (*value).*member;
            }
            if (absent == nullptr && (value == nullptr || found.*slot == nullptr)) {
                absent = key;
            }
        });
        if (missing != nullptr) {
            *missing = absent;
        }
        if (absent != nullptr) {
            return false;
        }
        *this = std::move(found);
        return true;
    }

    // The table of a loaded plug-in, which then stays loaded for as long as
    // this table (or a copy of it, or a CharSet made with it) exists.
    inline bool Load(const Plugin &plugin);

    bool complete() const
    {
        bool all = true;
        ForEachEntry([&](const char *, auto slot, auto) { all = all && this->*slot != nullptr; });
        return all;
    }

private:
    friend class Plugin;
    std::shared_ptr<const void> owner_; // the loaded library these functions live in, if known
};

// One loaded plug-in: the library, its descriptor and the function table.
// Movable; copies are not needed, since every CharSet shares the library.
class Plugin {
public:
    Plugin() = default;
    explicit Plugin(const char *path) { Open(path); }
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;
    Plugin(Plugin &&other) noexcept
        : state_(std::move(other.state_)), functions_(std::exchange(other.functions_, Functions())),
          error_(std::move(other.error_))
    {
    }
    Plugin &operator=(Plugin &&other) noexcept
    {
        if (this != &other) {
            state_ = std::move(other.state_);
            functions_ = std::exchange(other.functions_, Functions());
            error_ = std::move(other.error_);
        }
        return *this;
    }

    // Loads the plug-in (a path, or a bare name for the loader's search),
    // calls `qlcs` and fills the function table. False on failure, with
    // error() saying what failed; this object is then closed.
    inline bool Open(const char *path);

    // Gives up this object's share of the library; it is unloaded when the
    // last CharSet made from it is gone.
    void Close()
    {
        state_.reset();
        functions_ = Functions();
    }

    bool ok() const { return state_ != nullptr; }
    const Error &failure() const { return error_; }
    const std::string &error() const { return error_.message; }
    inline const _CSetDescriptor *descriptor() const;
    inline void *library() const;
    const Functions &functions() const { return functions_; }

    // The value word of the entry with this key, or null.
    const _CSetDescValue *Find(const char *key) const { return detail::FindValue(descriptor(), key); }

    // The directory that holds the loaded libqlcs.so, with a trailing "/":
    // the base directory from which the plug-in finds its services at
    // ../filters/. Empty when the plug-in is not loaded.
    inline std::string DefaultBaseDir() const;

private:
    std::shared_ptr<detail::PluginState> state_;
    Functions functions_; // shares state_, so that copies keep the library loaded
    Error error_;
};

namespace detail {

struct PluginState {
    void *library = nullptr;
    const _CSetDescriptor *descriptor = nullptr;
    std::string baseDir;

    PluginState() = default;
    PluginState(const PluginState &) = delete;
    PluginState &operator=(const PluginState &) = delete;
    ~PluginState()
    {
        if (library != nullptr) {
            dlclose(library);
        }
    }
};

// One handle, its host record and what the plug-in was told; the mapping
// bookkeeping of this layer. Lives in the heap and never moves.
struct CharSetState {
    Functions functions;
    std::string name;
    std::string baseDir;
    _CharSet handle;
    _CSetHostRecord record;
    bool open = false;
    std::string mappingTarget; // target of the handle's one mapping, while mappingUsers > 0
    int mappingUsers = 0;

    CharSetState()
    {
        memset(&handle, 0, sizeof handle);
        memset(&record, 0, sizeof record);
    }
    CharSetState(const CharSetState &) = delete;
    CharSetState &operator=(const CharSetState &) = delete;
    ~CharSetState()
    {
        if (open) {
            functions.charSetDestroy(&handle, record.pluginInstance);
        }
    }
};

} // namespace detail

inline bool Plugin::Open(const char *path)
{
    Close();
    error_ = Error();
    const std::string shown = path != nullptr ? path : "";
    if (path == nullptr || path[0] == '\0') {
        error_ = Error::Refused("dlopen", "no plug-in path given");
        return false;
    }
    auto state = std::make_shared<detail::PluginState>();
    dlerror();
    state->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (state->library == nullptr) {
        const char *text = dlerror();
        error_ = Error::Failed("dlopen", text != nullptr ? text : shown + ": cannot load the plug-in");
        return false;
    }
    void *symbol = dlsym(state->library, "qlcs");
    if (symbol == nullptr) {
        error_ = Error::Failed("dlsym", shown + ": no entry point qlcs");
        return false;
    }
    auto entry = reinterpret_cast<QLCSEntryFn>(symbol);
    const short status = entry(&state->descriptor);
    if (status != QLCS_OK || state->descriptor == nullptr || state->descriptor->kind == nullptr ||
        strcmp(state->descriptor->kind, "CharSet") != 0) {
        error_ = status != QLCS_OK ? Error::Returned("qlcs", status, shown)
                                   : Error::Failed("qlcs", shown + ": the descriptor's kind is not CharSet");
        return false;
    }
    Functions functions;
    const char *missing = nullptr;
    if (!functions.Load(state->descriptor, &missing)) {
        error_ = Error::Failed("qlcs", shown + ": the descriptor has no function \"" + missing + "\"");
        return false;
    }
    state->baseDir = detail::DirectoryOfObject(symbol);
    functions.owner_ = state;
    state_ = std::move(state);
    functions_ = std::move(functions);
    return true;
}

inline const _CSetDescriptor *Plugin::descriptor() const
{
    return state_ != nullptr ? state_->descriptor : nullptr;
}

inline void *Plugin::library() const
{
    return state_ != nullptr ? state_->library : nullptr;
}

inline std::string Plugin::DefaultBaseDir() const
{
    return state_ != nullptr ? state_->baseDir : std::string();
}

inline bool Functions::Load(const Plugin &plugin)
{
    if (!plugin.ok()) {
        return false;
    }
    *this = plugin.functions();
    return true;
}

// One host handle with the character set opened on it. Movable; the handle
// stays where it is, in storage shared with the mappings made on it.
class CharSet {
public:
    CharSet() = default;

    // Opens `name` on a new handle. A null or empty baseDir means the
    // plug-in's own directory (Plugin::DefaultBaseDir); a baseDir without a
    // trailing "/" gets one.
    CharSet(const Plugin &plugin, const char *name, const char *baseDir = nullptr)
    {
        Open(plugin.functions(), name, baseDir, plugin.DefaultBaseDir());
    }

    // The same with a function table (copied, so it may be a temporary).
    // Without a baseDir the directory of the object that holds the
    // functions is taken.
    CharSet(const Functions &functions, const char *name, const char *baseDir = nullptr)
    {
        Open(functions, name, baseDir, std::string());
    }

    CharSet(const CharSet &) = delete;
    CharSet &operator=(const CharSet &) = delete;
    CharSet(CharSet &&) noexcept = default;
    CharSet &operator=(CharSet &&) noexcept = default;

    bool ok() const { return state_ != nullptr && state_->open; }
    // The status of "CharSetInit" (QLCS_FAILED when it was not called).
    short status() const { return ok() ? short(QLCS_OK) : short(error_.status); }
    const Error &failure() const { return error_; }
    const std::string &error() const { return error_.message; }

    _CharSet *handle() const { return state_ != nullptr ? &state_->handle : nullptr; }
    _CSetInstance *instance() const { return state_ != nullptr ? state_->record.pluginInstance : nullptr; }
    const Functions &functions() const
    {
        static const Functions none;
        return state_ != nullptr ? state_->functions : none;
    }
    std::string name() const { return state_ != nullptr ? state_->name : std::string(); }
    std::string baseDir() const { return state_ != nullptr ? state_->baseDir : std::string(); }

    // --- The string functions, on NUL-terminated strings of this set. -----
    // Characters are given and returned as character codes: the bytes of one
    // character, first byte most significant (UTF-8 "テ" is 0xE38386,
    // Shift-JIS "あ" is 0x82A0). Strings are only read unless they are a
    // destination. Each returns the plug-in's result, QLCS_FAILED when the
    // handle is not open.

    // Pointer to the first (Strchr) or last (Strrchr) character whose code is
    // `code`, or null; code 0 finds the terminator. Never matches inside a
    // character.
    template <class Byte>
    Byte *Strchr(Byte *s, uint32_t code) const
    {
        return Search(functions().strchrFn, s, code);
    }
    template <class Byte>
    Byte *Strrchr(Byte *s, uint32_t code) const
    {
        return Search(functions().strrchrFn, s, code);
    }

    // The number of characters; a last character cut short by the
    // terminator counts as one.
    template <class Byte>
    unsigned Charlen(const Byte *s) const
    {
        unsigned count = 0;
        if (ok()) {
            functions().charlen(handle(), Writable(s), &count);
        }
        return count;
    }
    unsigned Charlen(const std::string &s) const { return Charlen(s.c_str()); }

    // A place in a string for NextChar and CurrChar.
    template <class Byte>
    static _CSetStrIteratorRec Iterator(const Byte *s, uint32_t position = 0)
    {
        _CSetStrIteratorRec it;
        memset(&it, 0, sizeof it);
        it.string = Writable(s);
        it.position = position;
        return it;
    }
    // The character at it.position: its width (1-6), 0 at the terminator,
    // QLCS_FAILED for a character cut short by the terminator. NextChar
    // moves past it (onto the terminator when cut short); CurrChar does not.
    short NextChar(_CSetStrIteratorRec &it, unsigned &code) const
    {
        return ok() ? functions().nextChar(handle(), &it, &code) : short(QLCS_FAILED);
    }
    short CurrChar(const _CSetStrIteratorRec &it, unsigned &code) const
    {
        _CSetStrIteratorRec copy = it;
        return ok() ? functions().currChar(handle(), &copy, &code) : short(QLCS_FAILED);
    }

    // Byte limits cut back to whole characters. Strncpy: n is the size of
    // dest; a shorter source arrives terminated and zero-padded to n bytes,
    // a longer one gives its whole characters within n bytes, unterminated.
    // Strncat: appends at most n bytes of src, whole characters, then a NUL
    // (dest needs room for strlen(dest) + n + 1).
    template <class D, class S>
    short Strncpy(D *dest, const S *src, unsigned n) const
    {
        return ok() ? functions().strncpyFn(handle(), Out(dest), Writable(src), n) : short(QLCS_FAILED);
    }
    template <class D, class S>
    short Strncat(D *dest, const S *src, unsigned n) const
    {
        return ok() ? functions().strncatFn(handle(), Out(dest), Writable(src), n) : short(QLCS_FAILED);
    }
    // Character limits. Charncpy copies the first m characters without a
    // terminator and returns their byte count (32767 at most); Charncat
    // appends them and a NUL.
    template <class D, class S>
    short Charncpy(D *dest, const S *src, unsigned m) const
    {
        return ok() ? functions().charncpy(handle(), Out(dest), Writable(src), m) : short(QLCS_FAILED);
    }
    template <class D, class S>
    short Charncat(D *dest, const S *src, unsigned m) const
    {
        return ok() ? functions().charncat(handle(), Out(dest), Writable(src), m) : short(QLCS_FAILED);
    }
    // Appends the character with this code and a NUL to s, which needs room
    // for strlen(s) + 5 bytes.
    template <class D>
    short Charcat(D *s, uint32_t code) const
    {
        return ok() ? functions().charcat(handle(), Out(s), code) : short(QLCS_FAILED);
    }
    // Appends the bytes of the character with this code to s (zero bytes of
    // the code are skipped, as the plug-in does).
    short Charcat(std::string &s, uint32_t code) const
    {
        unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const short result = Charcat(bytes, code);
        if (result == QLCS_OK) {
            s.append(reinterpret_cast<const char *>(bytes), strnlen(reinterpret_cast<const char *>(bytes), 7));
        }
        return result;
    }

private:
    friend class Mapping;

    template <class Byte>
    static unsigned char *Writable(const Byte *s)
    {
        static_assert(sizeof(Byte) == 1 && std::is_integral<Byte>::value, "strings are arrays of bytes");
        // The C signatures take unsigned char * for strings they only read.
        return const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>(s));
    }
    template <class Byte>
    static unsigned char *Out(Byte *s)
    {
        static_assert(sizeof(Byte) == 1 && std::is_integral<Byte>::value && !std::is_const<Byte>::value,
                      "a destination is a writable array of bytes");
        return reinterpret_cast<unsigned char *>(s);
    }
    template <class Fn, class Byte>
    Byte *Search(Fn search, Byte *s, uint32_t code) const
    {
        unsigned char *found = nullptr;
        if (ok()) {
            search(handle(), Writable(s), code, &found);
        }
        return reinterpret_cast<Byte *>(found);
    }

    void Open(const Functions &functions, const char *name, const char *baseDir, const std::string &pluginDir)
    {
        if (!functions.complete()) {
            error_ = Error::Refused("CharSetInit", "the plug-in is not loaded");
            return;
        }
        if (name == nullptr || name[0] == '\0') {
            error_ = Error::Refused("CharSetInit", "no character set name given");
            return;
        }
        auto state = std::make_shared<detail::CharSetState>();
        state->functions = functions;
        state->name = name;
        if (baseDir != nullptr && baseDir[0] != '\0') {
            state->baseDir = baseDir;
        } else if (!pluginDir.empty()) {
            state->baseDir = pluginDir;
        } else {
            state->baseDir = detail::DirectoryOfObject(reinterpret_cast<const void *>(functions.charSetInit));
        }
        if (!state->baseDir.empty() && state->baseDir.back() != '/') {
            state->baseDir += '/';
        }
        state->handle.charSetName = state->name.c_str();
        state->handle.baseDir = state->baseDir.c_str();
        state->handle.hostRecord = &state->record;
        _CSetInstance *instance = nullptr;
        const short status = state->functions.charSetInit(&state->handle, &instance);
        if (status != QLCS_OK) {
            error_ = Error::Returned("CharSetInit", status,
                                     "\"" + state->name + "\" with base directory \"" + state->baseDir + "\"");
            return;
        }
        state->record.pluginInstance = instance;
        state->open = true;
        state_ = std::move(state);
    }

    std::shared_ptr<detail::CharSetState> state_;
    Error error_;
};

// The mapping of a handle's character set into a target set. Movable; it
// shares its CharSet's handle, which is closed only after the mapping.
//
// The plug-in keeps one mapping per handle: a second Mapping on the same
// CharSet shares it, and one to a different target is refused (open another
// CharSet for it).
class Mapping {
public:
    Mapping() = default;

    Mapping(CharSet &source, const char *target) { Open(source, target); }
    // Kept for older hosts: the table is the CharSet's own.
    Mapping(const Functions &, CharSet &source, const char *target) { Open(source, target); }

    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    Mapping(Mapping &&other) noexcept
        : charSet_(std::move(other.charSet_)), mapping_(std::exchange(other.mapping_, nullptr)),
          factor_(other.factor_), firstFactor_(other.firstFactor_), endsAtNul_(other.endsAtNul_),
          error_(std::move(other.error_)), scratch_(std::move(other.scratch_)),
          scratchSize_(std::exchange(other.scratchSize_, 0))
    {
    }
    Mapping &operator=(Mapping &&other) noexcept
    {
        if (this != &other) {
            Release();
            charSet_ = std::move(other.charSet_);
            mapping_ = std::exchange(other.mapping_, nullptr);
            factor_ = other.factor_;
            firstFactor_ = other.firstFactor_;
            endsAtNul_ = other.endsAtNul_;
            error_ = std::move(other.error_);
            scratch_ = std::move(other.scratch_);
            scratchSize_ = std::exchange(other.scratchSize_, 0);
        }
        return *this;
    }
    ~Mapping() { Release(); }

    bool ok() const { return mapping_ != nullptr; }
    // The status of "MappingNew" (QLCS_FAILED when it was not called).
    short status() const { return ok() ? short(QLCS_OK) : short(error_.status); }
    // The last failure: of the construction, or of the last Convert.
    const Error &failure() const { return error_; }
    const std::string &error() const { return error_.message; }
    _CSetMapping *get() const { return mapping_; }
    _CharSet *handle() const { return charSet_ != nullptr ? &charSet_->handle : nullptr; }

    // Output bytes per input byte that the target may need ("MapExpFactor").
    uint16_t ExpansionFactor() const { return factor_; }
    // The factor Convert sizes its first attempt by; by default
    // ExpansionFactor(). A smaller one saves memory on text that expands
    // little, at the price of a second call when it does not fit.
    void SetFirstFactor(uint16_t factor) { firstFactor_ = factor; }

    // One "MapString" of length bytes into target (capacity bytes), the
    // host's own buffer; returns the plug-in's status and fills result.
    short Map(const unsigned char *input, uint32_t length, unsigned char *target, uint32_t capacity,
              _CSetMapOut &result) const
    {
        if (!ok()) {
            return QLCS_FAILED;
        }
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping_;
        request.source = input;
        request.target = target;
        request.targetSize = capacity;
        request.sourceLength = length;
        return charSet_->functions.mapString(&charSet_->handle, &request, &result);
    }

    // The whole of `input` in the target set, without a terminator. The
    // output is sized by the expansion factor and converted again, larger,
    // when the plug-in reports it cut short. On failure `output` is empty
    // and the Error (also kept in failure()) says why; the input is never
    // cut to fit the plug-in's 32-bit lengths.
    Error Convert(std::string_view input, std::string &output)
    {
        output.clear();
        error_ = ConvertAll(reinterpret_cast<const unsigned char *>(input.data()), input.size(), output);
        return error_;
    }
    // The same; empty on failure, with failure() saying why.
    std::string Convert(std::string_view input)
    {
        std::string output;
        Convert(input, output);
        return output;
    }
#if defined(QLCS_HOST_HAS_SPAN)
    Error Convert(std::span<const unsigned char> input, std::vector<unsigned char> &output)
    {
        output.clear();
        error_ = ConvertAll(input.data(), input.size(), output);
        return error_;
    }
    std::vector<unsigned char> Convert(std::span<const unsigned char> input)
    {
        std::vector<unsigned char> output;
        Convert(input, output);
        return output;
    }
#endif

    // The whole of `input` in the target set, appended to `output` (a
    // std::string or a std::vector of bytes), with Convert's NUL handling
    // and retries; on failure `output` holds what it held before.
    template <class Buffer>
    Error ConvertAppend(const unsigned char *input, size_t length, Buffer &output)
    {
        const size_t start = output.size();
        error_ = ConvertAll(input, length, output);
        if (!error_.ok()) {
            output.resize(start);
        }
        return error_;
    }

    // The longest input one "MapString" takes (its lengths are 32-bit).
    static constexpr size_t kLongestInput = size_t(UINT32_MAX) - 1;

private:
    // Room for the terminator and the one free byte that the Japanese
    // converters want, and a little more.
    static constexpr size_t kSlack = 16;
    // Put in `excess` before each call: the Shift-JIS to EUC-JP converter is
    // the one path that leaves it as it is when the output is whole, and the
    // one whose length counts its terminator.
    static constexpr int32_t kExcessUntouched = INT32_MIN;
    // Targets up to this size are the mapping's own block, kept between
    // calls and never cleared: "MapString" defines every byte of its target
    // (the output, then zeros), so clearing it first is work no one sees.
    // Larger ones are the output itself, so that a huge input needs no
    // second buffer of its size.
    static constexpr size_t kKeptTarget = size_t{1} << 20;

    void Open(CharSet &source, const char *target)
    {
        if (!source.ok()) {
            error_ = Error::Refused("MappingNew", "the source character set is not open");
            return;
        }
        if (target == nullptr || target[0] == '\0') {
            error_ = Error::Refused("MappingNew", "no target character set given");
            return;
        }
        detail::CharSetState &state = *source.state_;
        if (state.mappingUsers > 0 && strcasecmp(state.mappingTarget.c_str(), target) != 0) {
            error_ = Error::Refused("MappingNew", "the handle of \"" + state.name + "\" already maps to \"" +
                                                      state.mappingTarget + "\", not \"" + target +
                                                      "\" (one mapping per handle)");
            return;
        }
        _CSetMapping *mapping = nullptr;
        const short status = state.functions.mappingNew(&state.handle, target, &mapping);
        if (status != QLCS_OK || mapping == nullptr) {
            error_ = Error::Returned("MappingNew", status, "\"" + state.name + "\" to \"" + target + "\"");
            return;
        }
        if (state.mappingUsers++ == 0) {
            state.mappingTarget = target;
        }
        charSet_ = source.state_;
        mapping_ = mapping;
        uint16_t factor = 1;
        if (state.functions.mapExpFactor(&state.handle, mapping_, &factor) != QLCS_OK || factor == 0) {
            factor = 1;
        }
        factor_ = factor;
        firstFactor_ = factor;
    }

    void Release()
    {
        if (mapping_ != nullptr) {
            charSet_->functions.mappingDestroy(&charSet_->handle, mapping_);
            --charSet_->mappingUsers;
            mapping_ = nullptr;
        }
        charSet_.reset();
    }

    // Converts all of the input into output. The EUC-JP to Shift-JIS
    // converter ends at the first NUL of its input; for a mapping that does,
    // the pieces between NUL bytes are converted one by one and each NUL is
    // written through, so that nothing after a NUL is lost.
    template <class Buffer>
    Error ConvertAll(const unsigned char *input, size_t length, Buffer &output)
    {
        if (!ok()) {
            return Error::Refused("MapString", "no mapping");
        }
        if (length > kLongestInput) {
            return Error::Refused("MapString", "an input of " + std::to_string(length) +
                                                   " bytes is longer than its 32-bit lengths allow (" +
                                                   std::to_string(kLongestInput) + ")");
        }
        const void *nul = length != 0 ? memchr(input, 0, length) : nullptr;
        if (nul != nullptr && endsAtNul_ < 0) {
            const unsigned char lone = 0;
            Buffer probe;
            const Error e = Append(&lone, 1, probe);
            if (!e.ok()) {
                return e;
            }
            endsAtNul_ = probe.empty() ? 1 : 0;
        }
        if (nul == nullptr || endsAtNul_ == 0) {
            return Append(input, length, output);
        }
        const size_t start = output.size();
        while (length != 0) {
            const auto *stop = static_cast<const unsigned char *>(memchr(input, 0, length));
            const size_t piece = stop != nullptr ? size_t(stop - input) : length;
            Error e = Append(input, piece, output);
            if (!e.ok()) {
                output.resize(start);
                return e;
            }
            if (stop == nullptr) {
                break;
            }
            output.push_back(0);
            input += piece + 1;
            length -= piece + 1;
        }
        return Error();
    }

    // One string, appended to output; calls "MapString" again with more
    // room while it reports the output cut short.
    template <class Buffer>
    Error Append(const unsigned char *input, size_t length, Buffer &output)
    {
        if (length == 0) {
            return Error();
        }
        const size_t start = output.size();
        const size_t room = output.max_size() - start;
        const size_t largest = room < size_t(UINT32_MAX) ? room : size_t(UINT32_MAX);
        const uint64_t wanted = static_cast<uint64_t>(length) * firstFactor_ + kSlack;
        size_t capacity = wanted < largest ? static_cast<size_t>(wanted) : largest;
        for (;;) {
            const bool own = capacity <= kKeptTarget;
            unsigned char *target = nullptr;
            if (own) {
                if (scratchSize_ < capacity) {
                    // Grown by halves at least, so that growing inputs cost few allocations.
                    const size_t grown = scratchSize_ + scratchSize_ / 2;
                    const size_t size = grown > capacity ? (grown < kKeptTarget ? grown : kKeptTarget) : capacity;
                    scratch_.reset(new unsigned char[size]);
                    scratchSize_ = size;
                }
                target = scratch_.get();
            } else {
                output.resize(start + capacity);
                target = reinterpret_cast<unsigned char *>(&output[start]);
            }
            // On failure the output holds what it held before.
            const auto fail = [&](Error e) {
                if (!own) {
                    output.resize(start);
                }
                return e;
            };
            _CSetMapOut result;
            memset(&result, 0, sizeof result);
            result.excess = kExcessUntouched;
            const short status = Map(input, uint32_t(length), target, uint32_t(capacity), result);
            if (status == QLCS_OK && result.length <= capacity) {
                size_t produced = result.length;
                if (result.excess == kExcessUntouched && produced != 0 && target[produced - 1] == 0) {
                    --produced; // that converter counts its terminator
                }
                if (own) {
                    AppendBytes(output, target, produced);
                } else {
                    output.resize(start + produced);
                }
                return Error();
            }
            if (status == QLCS_OK) {
                return fail(Error::Returned("MapString", status,
                                            "it reported " + std::to_string(result.length) +
                                                " bytes of output in a buffer of " + std::to_string(capacity)));
            }
            if (status == QLCS_CUT_SHORT && result.length <= capacity && result.excess == 0) {
                return fail(Error::Returned("MapString", status,
                                            "the conversion services could not convert the " +
                                                std::to_string(length) +
                                                "-byte input (the plug-in gave \"~\" in its place)"));
            }
            if (status != QLCS_CUT_SHORT) {
                return fail(Error::Returned("MapString", status, "a " + std::to_string(length) + "-byte input"));
            }
            if (capacity >= largest) {
                return fail(Error::Returned("MapString", status,
                                            "the output of the " + std::to_string(length) +
                                                "-byte input needs more than " + std::to_string(largest) +
                                                " bytes"));
            }
            // The services tell the whole length; the Japanese converters
            // only that it did not fit.
            const uint64_t next = result.length > capacity ? static_cast<uint64_t>(result.length) + kSlack
                                                           : static_cast<uint64_t>(capacity) * 2;
            capacity = next < largest ? static_cast<size_t>(next) : largest;
        }
    }

    // count bytes appended to output, written once.
    template <class Buffer>
    static void AppendBytes(Buffer &output, const unsigned char *bytes, size_t count)
    {
        if constexpr (std::is_same_v<typename Buffer::value_type, char>) {
            output.append(reinterpret_cast<const char *>(bytes), count);
        } else {
            output.insert(output.end(), bytes, bytes + count);
        }
    }

    std::shared_ptr<detail::CharSetState> charSet_;
    _CSetMapping *mapping_ = nullptr;
    uint16_t factor_ = 1;
    uint16_t firstFactor_ = 1;
    signed char endsAtNul_ = -1; // unknown until an input with a NUL comes
    Error error_;
    std::unique_ptr<unsigned char[]> scratch_; // the targets of kKeptTarget bytes and less
    size_t scratchSize_ = 0;
};

} // namespace qlcs_host

#endif // QLCS_HOST_HPP
