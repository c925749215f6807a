// qlutil: UTF-8 into a set with tables, for one form of the group decoder.
// utf8_to_tables_forms.h includes this once per form, each time inside a
// namespace of its own that defines `Groups` (Groups::Decode decodes up to
// kGroups groups of kCount sequences at once into Groups::Unit code points,
// reading kReadBytes bytes, and says how many it took) and, for the forms
// that need it, with that instruction set's code generation in force. It
// declares nothing outside that namespace, and so has no include guard.
//
// Two- and three-byte sequences are decoded in place and looked up in the
// target's singleOfLow and pairOfBmp, several at once where several of one
// length follow each other; everything else goes through the decoder and
// the encoder. Every store is exact.

struct Utf8ToTables : RouteBase<Utf8Decoder, TableEncoder> {
    // Bulk takes every byte: where fewer than 16 are left, it reads a
    // padded copy of them.
    static constexpr size_t kReadAhead = 1;
    static constexpr size_t kWriteAhead = 32; // two groups of five pairs at most
    static constexpr size_t kKeepBack = 0;

    // In locals: the stores through the cursor could alias the table's fields.
    const uint16_t *singleOfLow;
    const uint16_t *pairOfBmp; // null for sets of single bytes
    RunKind runs;

    Utf8ToTables(uint32_t replacement, const TableEncoder &encoder)
        : RouteBase(Utf8Decoder{replacement}, encoder), singleOfLow(encoder.table->singleOfLow),
          pairOfBmp(encoder.table->pairOfBmp), runs(encoder.Runs())
    {
    }

    // The bytes of the values of N sequences of `Length` bytes, if the set
    // writes each with one byte (Length 2) or two (Length 3); else nothing is
    // written. Checked: the values are known to be characters already.
    template <unsigned Length, unsigned N, bool Checked = false, class Unit>
    QLUTIL_STEP bool PutLookedUp(const Unit *values, Destination &out) const
    {
        uint16_t found[N];
        bool whole = true;
        #pragma GCC unroll 8
        for (unsigned k = 0; k < N; ++k) {
            const uint32_t value = values[k];
            // Every value of the form indexes the table (below U+0800 for two
            // bytes, U+10000 for three), so the lookup needs no branch; what
            // is no character is masked out after it.
            const bool character = Checked || codec::IsWellFormedValue(value, Length);
            const uint16_t looked = (Length == 2 ? singleOfLow : pairOfBmp)[value];
            found[k] = static_cast<uint16_t>(looked & -static_cast<unsigned>(character));
            whole = whole & (found[k] != 0); // & rather than &&: one branch for the group
        }
        if (!whole) {
            return false;
        }
        #pragma GCC unroll 8
        for (unsigned k = 0; k < N; ++k) {
            if (Length == 2) {
                out.cursor[k] = static_cast<unsigned char>(found[k]);
            } else {
                memcpy(out.cursor + 2 * k, &found[k], 2);
            }
        }
        out.cursor += Length == 2 ? N : 2 * N;
        return true;
    }

    // N sequences of `Length` bytes known to have the form, read one by one.
    // Checked: known to be characters too.
    template <unsigned Length, unsigned N, bool Checked = false>
    QLUTIL_STEP bool TakeGroup(Source &in, Destination &out) const
    {
        uint32_t values[N];
        #pragma GCC unroll 8
        for (unsigned k = 0; k < N; ++k) {
            values[k] = Length == 2 ? codec::Utf8TwoByteValue(in.p + 2 * k) : codec::Utf8ThreeByteValue(in.p + 3 * k);
        }
        if (!PutLookedUp<Length, N, Checked>(values, out)) {
            return false;
        }
        in.p += Length * N;
        return true;
    }

    // Two-byte sequences: four in a row (Cyrillic, Greek, Hebrew, Arabic
    // words), else two (the end of a word before its space), else one.
    QLUTIL_STEP bool TakeTwoByte(Source &in, Destination &out) const
    {
        if (HasWholeTwoByte<4>(in.p)) {
            if (TakeGroup<2, 4, true>(in, out)) {
                return true;
            }
        } else if (HasWholeTwoByte<2>(in.p) && TakeGroup<2, 2, true>(in, out)) {
            return true;
        }
        if (!codec::IsContinuation(in.p[1])) {
            return false;
        }
        const uint32_t value = codec::Utf8TwoByteValue(in.p);
        if (!codec::IsWellFormedValue(value, 2)) {
            return false; // overlong: the decoder's
        }
        if (singleOfLow[value] != 0) {
            *out.cursor++ = static_cast<unsigned char>(singleOfLow[value]);
        } else if (pairOfBmp && pairOfBmp[value] != 0) {
            memcpy(out.cursor, &pairOfBmp[value], 2);
            out.cursor += 2;
        } else {
            return false;
        }
        in.p += 2;
        return true;
    }

    // Three-byte sequences: Groups::kCount decoded together (the common case
    // of CJK text), else four, three or two one by one (the words of Korean
    // text between their spaces), else one.
    QLUTIL_STEP bool TakeThreeByte(Source &in, Destination &out) const
    {
        if (Groups::kCount == 5 && HasForms<3, 2>(in.p)) {
            // The shuffle decodes all five lanes whatever their form: the
            // first two, three or four serve the words of Korean text too.
            typename Groups::Unit values[16];
            const unsigned whole = Groups::Decode(in.p, values);
            if (whole > 0 && PutLookedUp<3, Groups::kCount, true>(values, out)) {
                in.p += 3 * Groups::kCount;
                if (whole > 1 && PutLookedUp<3, Groups::kCount, true>(values + 8, out)) {
                    in.p += 3 * Groups::kCount;
                }
                return true;
            }
            if (HasForms<3, 4>(in.p)) {
                if (PutLookedUp<3, 4>(values, out)) {
                    in.p += 12;
                    return true;
                }
            } else if (HasForms<3, 3>(in.p)) {
                if (PutLookedUp<3, 3>(values, out)) {
                    in.p += 9;
                    return true;
                }
            } else if (PutLookedUp<3, 2>(values, out)) {
                in.p += 6;
                return true;
            }
        } else if (Groups::kCount == 5) {
            // fewer than two: one at a time below
        } else if (HasForms<3, 4>(in.p)) {
            typename Groups::Unit values[16];
            if (Groups::Decode(in.p, values) && PutLookedUp<3, Groups::kCount, true>(values, out)) {
                in.p += 3 * Groups::kCount;
                return true;
            }
            if (TakeGroup<3, 4>(in, out)) {
                return true;
            }
        } else if (HasForms<3, 3>(in.p)) {
            if (TakeGroup<3, 3>(in, out)) {
                return true;
            }
        } else if (HasForms<3, 2>(in.p) && TakeGroup<3, 2>(in, out)) {
            return true;
        }
        if (!codec::IsContinuation(in.p[1]) || !codec::IsContinuation(in.p[2])) {
            return false;
        }
        const uint32_t value = codec::Utf8ThreeByteValue(in.p);
        if (!codec::IsWellFormedValue(value, 3)) {
            return false; // the decoder says how much of it is malformed
        }
        if (pairOfBmp[value] != 0) {
            memcpy(out.cursor, &pairOfBmp[value], 2);
            out.cursor += 2;
        } else {
            const uint32_t entry = EncodeEntry(*encoder.table, value);
            if ((entry >> 24) != 1) {
                return false;
            }
            *out.cursor++ = static_cast<unsigned char>(entry);
        }
        in.p += 3;
        return true;
    }

    // Takes characters as long as the bounds allow: the loop is here rather
    // than in RunKernel, so that it is built with this form's instructions.
    void Bulk(Source &source, Destination &destination) const
    {
        switch (runs) {
        case kAsciiRuns:
            return BulkWith<kAsciiRuns>(source, destination);
        case kPrintableRuns:
            return BulkWith<kPrintableRuns>(source, destination);
        default:
            return BulkWith<kNoRuns>(source, destination);
        }
    }

    // The loop for one kind of run, a constant, so that it costs no
    // register. It works on copies of the bounds, which stay in registers.
    template <RunKind kRuns>
    QLUTIL_STEP void BulkWith(Source &source, Destination &destination) const
    {
        Source in = source;
        Destination out = destination;
        TakeWhile<kRuns>(in, out, Groups::kReadBytes);
        // The last bytes, copied into zeros that the steps may read 16 bytes
        // into: a zero byte continues no sequence and is never taken with
        // one, so every step gives what it gives on the input itself, and
        // the decoder still sees the end where it is.
        if (in.Left() > 0 && in.Left() < Groups::kReadBytes && out.Room() >= kWriteAhead) {
            unsigned char padded[2 * Groups::kReadBytes] = {};
            const size_t rest = in.Left();
            if (rest > 16) {
                memcpy(padded, in.p, 16);
                CopyShort(in.p + 16, rest - 16, padded + 16);
            } else {
                CopyShort(in.p, rest, padded); // (up to 16 bytes)
            }
            Source tail{padded, padded + rest};
            TakeWhile<kRuns>(tail, out, 1);
            in.p += tail.p - padded;
        }
        source = in;
        destination = out;
    }

    // Takes characters while `least` input bytes are left, 16 bytes may be
    // read at in.p, and there is room for any step.
    template <RunKind kRuns>
    QLUTIL_STEP void TakeWhile(Source &in, Destination &out, size_t least) const
    {
        while (in.Left() >= least && out.Room() >= kWriteAhead) {
            const unsigned lead = in.p[0];
            if (TakeRun(kRuns, in, out)) {
                continue;
            }
            if (lead < 0x80) {
                if (singleOfLow[lead] != 0) {
                    *out.cursor++ = static_cast<unsigned char>(singleOfLow[lead]);
                    ++in.p;
                    continue;
                }
            } else if (lead < 0xC0) {
                // a stray continuation: the decoder's
            } else if (lead < 0xE0) {
                if (TakeTwoByte(in, out)) {
                    continue;
                }
            } else if (lead < 0xF0) {
                if (pairOfBmp && TakeThreeByte(in, out)) {
                    continue;
                }
            }
            PutOneBefore(in, out);
        }
    }
};

inline bool RunUtf8ToTables(ServicesObject &object, const TableEncoder &encoder, uint32_t replacement,
                            const unsigned char *input, size_t length, Output &output)
{
    return RunKernel(object, Utf8ToTables(replacement, encoder), input, length, output);
}
