// The byte rules are included by the plug-in, whose code needs the C
// library alone: this file is compiled as the plug-in's code is (no
// exceptions, no RTTI, no thread-safe static guards) and without the C++
// library's headers, so that a header of the rules that pulls one in, or a
// construct the plug-in cannot have, fails the build. Each layout's stepper
// is instantiated through the dispatcher.
#include "byterules/kana_rule.h"
#include "byterules/scalar_codec.h"
#include "byterules/steppers.h"

extern "C" int qlcs_byterules_plugin_rules(const unsigned char *data, unsigned long n);

extern "C" int qlcs_byterules_plugin_rules(const unsigned char *data, unsigned long n)
{
    using qlcs_byterules::Layout;
    int sum = 0;
    const Layout layouts[] = {Layout::SingleByte, Layout::Utf8, Layout::Utf16, Layout::ShiftJis, Layout::EucJp,
                              Layout::Gbk,        Layout::Big5, Layout::Ksc,   Layout::Lmbcs};
    for (Layout layout : layouts) {
        const qlcs_byterules::LayoutStepper stepper(layout, QLCS_CHARSET_SHIFT_JIS);
        sum += int(stepper.At(data, n).length) + stepper.IsLead(data[0]) + stepper.IsTrail(data[0], data[1]) +
               stepper.IsPairLead(data[0]) + stepper.IsPairTrail(data[1]) + stepper.IsHighSingle(data[0]);
    }
    qlcs_byterules::Iso2022JpStepper::Set after;
    sum += int(qlcs_byterules::Iso2022JpStepper{}.At(data, n, &after).length);
    sum += int(qlcs_byterules::codec::DecodeUtf8(data, n).length) + KanaMergesWith(data[0], data[1]);
    return sum;
}
