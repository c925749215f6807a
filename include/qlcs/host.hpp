// qlcs: a thin C++ layer for hosts that load the plug-in at run time.
//
// Plugin loads libqlcs.so with dlopen, calls `qlcs` and finds descriptor
// values by key. CharSet owns one `_CharSet` handle with its host record and
// opens a character set on it; Mapping makes the handle's mapping. Nothing
// here throws: failures are reported by ok() and the plug-in's statuses.
#ifndef QLCS_HOST_HPP
#define QLCS_HOST_HPP

#include <qlcs/charset.h>

#include <dlfcn.h>
#include <string.h>

#include <string>

namespace qlcs_host {

class Plugin {
public:
    Plugin() = default;
    explicit Plugin(const char *path) { Open(path); }
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;
    ~Plugin() { Close(); }

    // Loads the plug-in and fetches its descriptor; false on failure, with
    // the loader's message in error().
    bool Open(const char *path)
    {
        Close();
        library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            const char *text = dlerror();
            error_ = text != nullptr ? text : "cannot load the plug-in";
            return false;
        }
        auto entry = reinterpret_cast<QLCSEntryFn>(dlsym(library_, "qlcs"));
        if (entry == nullptr) {
            error_ = std::string(path) + ": no entry point qlcs";
            Close();
            return false;
        }
        entry(&descriptor_);
        if (descriptor_ == nullptr || descriptor_->kind == nullptr || strcmp(descriptor_->kind, "CharSet") != 0) {
            error_ = std::string(path) + ": the descriptor's kind is not CharSet";
            Close();
            return false;
        }
        return true;
    }

    void Close()
    {
        if (library_ != nullptr) {
            dlclose(library_);
        }
        library_ = nullptr;
        descriptor_ = nullptr;
    }

    bool ok() const { return descriptor_ != nullptr; }
    const std::string &error() const { return error_; }
    const _CSetDescriptor *descriptor() const { return descriptor_; }
    void *library() const { return library_; }

    // The value word of the entry with this key, or null. Walks the entries
    // up to the null key, as every host must.
    const _CSetDescValue *Find(const char *key) const
    {
        if (descriptor_ == nullptr) {
            return nullptr;
        }
        for (const _CSetDescEntry *entry = descriptor_->entries; entry->key != nullptr; ++entry) {
            if (strcmp(entry->key, key) == 0) {
                return &entry->value;
            }
        }
        return nullptr;
    }

private:
    void *library_ = nullptr;
    const _CSetDescriptor *descriptor_ = nullptr;
    std::string error_;
};

// The descriptor functions a host needs, looked up once.
struct Functions {
    QLCSCharSetInitFn charSetInit = nullptr;
    QLCSCharSetDestroyFn charSetDestroy = nullptr;
    QLCSMappingNewFn mappingNew = nullptr;
    QLCSMapExpFactorFn mapExpFactor = nullptr;
    QLCSMapStringFn mapString = nullptr;
    QLCSMappingDestroyFn mappingDestroy = nullptr;

    bool Load(const Plugin &plugin)
    {
        const _CSetDescValue *v;
        if ((v = plugin.Find("CharSetInit")) != nullptr) charSetInit = v->charSetInit;
        if ((v = plugin.Find("CharSetDestroy")) != nullptr) charSetDestroy = v->charSetDestroy;
        if ((v = plugin.Find("MappingNew")) != nullptr) mappingNew = v->mappingNew;
        if ((v = plugin.Find("MapExpFactor")) != nullptr) mapExpFactor = v->mapExpFactor;
        if ((v = plugin.Find("MapString")) != nullptr) mapString = v->mapString;
        if ((v = plugin.Find("MappingDestroy")) != nullptr) mappingDestroy = v->mappingDestroy;
        return charSetInit && charSetDestroy && mappingNew && mapExpFactor && mapString && mappingDestroy;
    }
};

// One host handle with its record, and the character set opened on it.
class CharSet {
public:
    CharSet(const Functions &functions, const char *name, const char *baseDir)
        : functions_(functions), name_(name), baseDir_(baseDir)
    {
        memset(&handle_, 0, sizeof handle_);
        memset(&record_, 0, sizeof record_);
        handle_.charSetName = name_.c_str();
        handle_.baseDir = baseDir_.c_str();
        handle_.hostRecord = &record_;
        _CSetInstance *instance = nullptr;
        status_ = functions_.charSetInit(&handle_, &instance);
        if (status_ == 0) {
            record_.pluginInstance = instance;
        }
    }
    CharSet(const CharSet &) = delete;
    CharSet &operator=(const CharSet &) = delete;
    ~CharSet()
    {
        if (ok()) {
            functions_.charSetDestroy(&handle_, record_.pluginInstance);
        }
    }

    bool ok() const { return status_ == 0; }
    short status() const { return status_; }
    _CharSet *handle() { return &handle_; }
    _CSetInstance *instance() const { return record_.pluginInstance; }

private:
    const Functions &functions_;
    std::string name_;
    std::string baseDir_;
    _CharSet handle_;
    _CSetHostRecord record_;
    short status_ = -2;
};

// The handle's mapping to a target set; destroyed before its CharSet.
class Mapping {
public:
    Mapping(const Functions &functions, CharSet &source, const char *targetName)
        : functions_(functions), source_(source)
    {
        if (source_.ok()) {
            status_ = functions_.mappingNew(source_.handle(), targetName, &mapping_);
        }
    }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    ~Mapping()
    {
        if (ok()) {
            functions_.mappingDestroy(source_.handle(), mapping_);
        }
    }

    bool ok() const { return status_ == 0; }
    short status() const { return status_; }
    _CSetMapping *get() const { return mapping_; }

    // Output bytes per input byte that the target may need.
    uint16_t ExpansionFactor() const
    {
        uint16_t factor = 1;
        functions_.mapExpFactor(source_.handle(), mapping_, &factor);
        return factor;
    }

    // Maps length bytes of input into target (capacity bytes) with the host's
    // own buffer; returns the plug-in's status and fills result.
    short Map(const unsigned char *input, uint32_t length, unsigned char *target, uint32_t capacity,
              _CSetMapOut &result) const
    {
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping_;
        request.source = input;
        request.target = target;
        request.targetSize = capacity;
        request.sourceLength = length;
        return functions_.mapString(source_.handle(), &request, &result);
    }

private:
    const Functions &functions_;
    CharSet &source_;
    _CSetMapping *mapping_ = nullptr;
    short status_ = -2;
};

} // namespace qlcs_host

#endif // QLCS_HOST_HPP
