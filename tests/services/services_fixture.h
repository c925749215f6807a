// Loads filters/qlutil.so as the plug-in does and wraps one services object.
#ifndef QLCS_TESTS_SERVICES_FIXTURE_H
#define QLCS_TESTS_SERVICES_FIXTURE_H

#include <qlcs/services.h>

#include <dlfcn.h>
#include <stdint.h>
#include <string>
#include <vector>

#ifndef QLUTIL_PATH
#define QLUTIL_PATH QLCS_BUILD_DIR "/filters/qlutil.so"
#endif

namespace services_test {

using Bytes = std::vector<unsigned char>;

// A byte descriptor (the padding word, on 64-bit, zeroed).
inline ServicesBytes Descriptor(const unsigned char *bytes, size_t length)
{
    ServicesBytes descriptor{};
    descriptor.bytes = const_cast<unsigned char *>(bytes);
    descriptor.length = static_cast<uint32_t>(length);
    return descriptor;
}

inline Bytes ToBytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// The library stays loaded for the whole test process, as in a host.
inline QLSAFactoryFn Factory()
{
    static QLSAFactoryFn factory = [] {
        void *library = dlopen(QLUTIL_PATH, RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<QLSAFactoryFn>(dlsym(library, QLSA_FACTORY_NAME)) : nullptr;
    }();
    return factory;
}

class Services {
public:
    Services() : object_(Factory() ? Factory()(0, 0, "/tmp/", 0, QLSA_FACTORY_FLAGS) : nullptr) {}
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;
    ~Services()
    {
        if (object_)
            object_->ServicesDestroy(object_);
    }

    tag_TPYAPIServices *get() const { return object_; }
    int Select(uint32_t charSetId, uint32_t lmbcsGroup = 0)
    {
        const int result = object_->SetCharSet(object_, charSetId);
        object_->lmbcsGroup = lmbcsGroup;
        return result;
    }
    bool IsLead(unsigned byte, uint32_t charSetId) const { return object_->IsLeadByte(object_, byte, charSetId) != 0; }

    // Converts into a buffer of the given capacity; *status gets the result of
    // ConvertString, *ownBuffer whether the answer came in the object's buffer.
    Bytes Convert(uint32_t sourceId, const Bytes &input, int *status = nullptr, size_t capacity = 0,
                  bool *ownBuffer = nullptr, int replacement = '?')
    {
        buffer_.assign(capacity ? capacity : input.size() * 4 + 16, 0xEE);
        ServicesBytes in = Descriptor(input.data(), input.size());
        ServicesBytes out = Descriptor(buffer_.data(), buffer_.size());
        const int result = object_->ConvertString(object_, sourceId, &in, &out, replacement);
        if (status)
            *status = result;
        if (ownBuffer)
            *ownBuffer = out.bytes != buffer_.data();
        if (!result)
            return {};
        return Bytes(out.bytes, out.bytes + out.length);
    }

private:
    tag_TPYAPIServices *object_;
    Bytes buffer_;
};

} // namespace services_test

#endif
