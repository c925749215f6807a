// Each string function called once on a sample Shift-JIS text, with the
// bytes that it must ask the services about: one IsLeadByte per character
// start that it visits, in order.
#ifndef QLCS_TESTS_MBSTRING_CALL_CASES_H
#define QLCS_TESTS_MBSTRING_CALL_CASES_H

#include "host_strings.h"
#include "text.h"

#include <functional>
#include <string>
#include <vector>

namespace mbtest {

// "A", 0x82 0xA0, 0xB1, "A": four characters in Shift-JIS, five bytes.
inline const std::string kSjisCallText = "A\x82\xA0\xB1" "A";

struct CallCase {
    const char *what;
    std::function<void(const StringFunctions &, _CharSet *, unsigned char *text)> call;
    std::vector<unsigned> sjisBytesAsked;
};

// The text passed in holds kSjisCallText and room for one more character.
inline std::vector<CallCase> CallCases()
{
    using F = const StringFunctions &;
    return {
        {"charlen", [](F f, _CharSet *h, unsigned char *t) { unsigned n; f.charlen(h, t, &n); },
         {0x41, 0x82, 0xB1, 0x41}},
        {"strchr, found at the second character",
         [](F f, _CharSet *h, unsigned char *t) { unsigned char *r; f.strchrFn(h, t, 0x82A0, &r); }, {0x41, 0x82}},
        {"strchr, not found", [](F f, _CharSet *h, unsigned char *t) { unsigned char *r; f.strchrFn(h, t, 0x99, &r); },
         {0x41, 0x82, 0xB1, 0x41}},
        {"strrchr", [](F f, _CharSet *h, unsigned char *t) { unsigned char *r; f.strrchrFn(h, t, 0x41, &r); },
         {0x41, 0x82, 0xB1, 0x41}},
        {"strchr, code 0", [](F f, _CharSet *h, unsigned char *t) { unsigned char *r; f.strchrFn(h, t, 0, &r); }, {}},
        {"nextchar, whole walk",
         [](F f, _CharSet *h, unsigned char *t) {
             _CSetStrIteratorRec it = Iterator(t, 0);
             unsigned code;
             while (f.nextChar(h, &it, &code) > 0) {
             }
         },
         {0x41, 0x82, 0xB1, 0x41}},
        {"currchar",
         [](F f, _CharSet *h, unsigned char *t) {
             _CSetStrIteratorRec it = Iterator(t, 1);
             unsigned code;
             f.currChar(h, &it, &code);
         },
         {0x82}},
        {"strncpy, limit 3",
         [](F f, _CharSet *h, unsigned char *t) { unsigned char d[16]; f.strncpyFn(h, d, t, 3); }, {0x41, 0x82}},
        {"strncat, limit 100",
         [](F f, _CharSet *h, unsigned char *t) { unsigned char d[16] = {}; f.strncatFn(h, d, t, 100); },
         {0x41, 0x82, 0xB1, 0x41}},
        {"charncpy, 2 characters",
         [](F f, _CharSet *h, unsigned char *t) { unsigned char d[16]; f.charncpy(h, d, t, 2); }, {0x41, 0x82}},
        {"charncat, 3 characters",
         [](F f, _CharSet *h, unsigned char *t) { unsigned char d[16] = {}; f.charncat(h, d, t, 3); },
         {0x41, 0x82, 0xB1}},
        {"charcat", [](F f, _CharSet *h, unsigned char *t) { f.charcat(h, t, 0x41); }, {}},
    };
}

// A copy of kSjisCallText with room for "charcat".
inline std::vector<unsigned char> CallText()
{
    std::vector<unsigned char> text = CString(kSjisCallText);
    text.resize(32, 0);
    return text;
}

} // namespace mbtest

#endif
