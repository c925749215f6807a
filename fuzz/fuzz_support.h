// Shared pieces of the fuzzers: reading fields from the fuzz input, output
// buffers with guard bytes, failure reports, and the plug-in as a host sees
// it (the descriptor's functions, handles on character sets, the services
// library loaded from the build tree).
#ifndef QLCS_FUZZ_SUPPORT_H
#define QLCS_FUZZ_SUPPORT_H

#include <qlcs/charset.h>
#include <qlcs/host.hpp>
#include <qlcs/services.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QLCS_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QLCS_FUZZ_ASAN 1
#endif
#if defined(QLCS_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#define QLCS_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QLCS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QLCS_POISON(p, n) ((void)(p), (void)(n))
#define QLCS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// A broken property: say which and stop, so that libFuzzer keeps the input
// and the replay driver fails.
#define FUZZ_CHECK(condition, ...)                                                              \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition);       \
            fprintf(stderr, __VA_ARGS__);                                                       \
            fputc('\n', stderr);                                                                \
            abort();                                                                            \
        }                                                                                       \
    } while (0)

namespace fuzz {

// Fields taken from the front of the input; what is left is the payload.
// Missing bytes read as 0, so every input is usable.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte()
    {
        if (used_ >= size_) {
            return 0;
        }
        return data_[used_++];
    }
    uint16_t U16()
    {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | (uint32_t(U16()) << 16);
    }
    const uint8_t *Rest() const { return data_ + (used_ < size_ ? used_ : size_); }
    size_t RestSize() const { return used_ < size_ ? size_ - used_ : 0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t used_ = 0;
};

// A block of `size` bytes followed by guard bytes. The block starts filled
// with a pattern, so that a check can tell written bytes from untouched
// ones; the guard is poisoned under AddressSanitizer and compared with the
// pattern everywhere else.
class GuardedBuffer {
public:
    static constexpr size_t kGuard = 32;
    static constexpr unsigned char kPattern = 0xA5;

    explicit GuardedBuffer(size_t size) : size_(size)
    {
        block_ = static_cast<unsigned char *>(malloc(size + kGuard));
        FUZZ_CHECK(block_ != nullptr, "out of memory for %zu bytes", size);
        memset(block_, kPattern, size + kGuard);
        QLCS_POISON(block_ + size_, kGuard);
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;
    ~GuardedBuffer()
    {
        QLCS_UNPOISON(block_ + size_, kGuard);
        free(block_);
    }

    unsigned char *data() { return block_; }
    const unsigned char *data() const { return block_; }
    size_t size() const { return size_; }
    unsigned char &operator[](size_t i) { return block_[i]; }
    unsigned char operator[](size_t i) const { return block_[i]; }

    // True when no byte after the block was changed.
    bool GuardIntact() const
    {
        QLCS_UNPOISON(block_ + size_, kGuard);
        bool intact = true;
        for (size_t i = 0; i < kGuard; ++i) {
            intact = intact && block_[size_ + i] == kPattern;
        }
        QLCS_POISON(block_ + size_, kGuard);
        return intact;
    }
    // True when the bytes [from, to) still hold the pattern.
    bool Untouched(size_t from, size_t to) const
    {
        for (size_t i = from; i < to; ++i) {
            if (block_[i] != kPattern) {
                return false;
            }
        }
        return true;
    }

private:
    unsigned char *block_;
    size_t size_;
};

// An exact copy of bytes in a block of their size (plus a NUL when asked),
// so that AddressSanitizer sees any read past them.
class ExactBytes {
public:
    ExactBytes(const uint8_t *bytes, size_t size, bool terminate) : size_(size)
    {
        const size_t total = size + (terminate ? 1 : 0);
        block_ = static_cast<unsigned char *>(malloc(total == 0 ? 1 : total));
        FUZZ_CHECK(block_ != nullptr, "out of memory for %zu bytes", total);
        if (size != 0) {
            memcpy(block_, bytes, size);
        }
        if (terminate) {
            block_[size] = 0;
        }
    }
    ExactBytes(const ExactBytes &) = delete;
    ExactBytes &operator=(const ExactBytes &) = delete;
    ~ExactBytes() { free(block_); }

    unsigned char *data() { return block_; }
    const unsigned char *data() const { return block_; }
    size_t size() const { return size_; }

private:
    unsigned char *block_;
    size_t size_;
};

// The descriptor's functions, found by key as a host finds them.
using Functions = qlcs_host::Functions;

// The plug-in's descriptor functions (the plug-in's code is linked in).
const Functions &Plugin();

// The base directory a host gives the plug-in: the build tree's lib/, from
// which the services library is found at ../filters/qlutil.so.
const char *BaseDirectory();

// One host handle with its record, a character set opened on it and,
// optionally, the handle's mapping.
class Handle {
public:
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { Close(); }

    // CharSetInit on `name` (and MappingNew to `target` when not null);
    // false when either fails, the handle then closed again.
    bool Open(const char *name, const char *target);
    void Close();

    _CharSet *handle() { return &handle_; }
    _CSetMapping *mapping() const { return mapping_; }
    bool open() const { return open_; }

private:
    std::string name_;
    _CharSet handle_ = {};
    _CSetHostRecord record_ = {};
    _CSetMapping *mapping_ = nullptr;
    bool open_ = false;
};

// A services object of the build tree's qlutil.so, selected to charSetId;
// the library stays loaded for the life of the process.
tag_TPYAPIServices *NewServices(uint32_t charSetId);

} // namespace fuzz

#endif
