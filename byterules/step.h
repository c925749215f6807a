// What the bytes at a position of a text are, in every layout and for
// every reader of one: the steppers, the scalar UTF-8 / UTF-16 codec, the
// engine's character walk and detection all answer in these kinds.
#ifndef QLCS_BYTERULES_STEP_H
#define QLCS_BYTERULES_STEP_H

#include <stddef.h>
#include <stdint.h>

namespace qlcs_byterules {

enum class StepKind : uint8_t {
    Whole,     // a well-formed character of `length` bytes
    Malformed, // `length` bytes that begin no character; a decoder skips them
    CutOff,    // the first `length` bytes of a character whose rest is missing
    Undefined, // a well-formed character that the set does not define (only where a table of defined cells is asked)
};

struct Step {
    StepKind kind;
    size_t length; // at least 1 whenever the data is not empty
};

namespace steps {

constexpr bool In(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }
constexpr Step Whole(size_t length) { return {StepKind::Whole, length}; }
constexpr Step Malformed(size_t length) { return {StepKind::Malformed, length}; }
constexpr Step CutOff(size_t length) { return {StepKind::CutOff, length}; }

} // namespace steps

} // namespace qlcs_byterules

#endif // QLCS_BYTERULES_STEP_H
