// The converter's pipeline, one step at a time: opening, taking input,
// cutting, committing a checked piece or its fault, and stepping over one.
#include "pipeline.h"

#include <string.h>

#include <algorithm>

namespace qlcs_engine {

// Carries text from one character set to another in pieces and gives a fault its offset and line
// in the caller's input. Open resolves the names and picks the ICU route or the plug-in pair; the
// later steps serve the pair. Take appends input to pending, through the reader if there is one,
// Advance finds a cut, and ConvertPiece checks that much and hands it to Commit, whose output
// waits in the queue for Drain. The counters offset and line stand at the first byte not yet
// committed, and offset counts bytes after the reader, so it is mapped back before being shown.
// After a fault the converter stays stopped until SkipFault or Restart.
std::string Where(uint64_t line, uint64_t offset)
{
    return "line " + std::to_string(line) + ", byte offset " + std::to_string(offset);
}

namespace {

// The longest replacement: a few characters of any target.
constexpr size_t kLongestReplacement = 16;

bool IsIso2022Jp(Wrapper wrapper)
{
    return wrapper == Wrapper::Iso2022Jp || wrapper == Wrapper::Iso2022Jp1 || wrapper == Wrapper::Iso2022JpWide;
}

// The names and what the options ask of the target, resolved into *source
// (unless `from` is null) and *target.
OpenCheck CheckNames(const char *from, const char *to, const Options &options, ResolvedName *source,
                     ResolvedName *target)
{
    using Subject = OpenCheck::Subject;
    // The first rule broken is the one reported, as each refusal returns at once: names come
    // before options, so an unknown target hides a bad replacement.
    const auto refuse = [](OpenError why, Subject subject, std::string message) {
        OpenCheck check;
        check.error = why;
        check.subject = subject;
        check.message = std::move(message);
        return check;
    };
    if (to == nullptr) {
        return refuse(OpenError::BadArgument, Subject::Target, "no character-set name given");
    }
    const std::string sourceName = from != nullptr ? from : "";
    const std::string targetName = to;
    // A null source leaves *source untouched, which lets a caller ask about a target alone.
    if (from != nullptr && !ResolveName(sourceName.c_str(), source)) {
        return refuse(OpenError::UnknownName, Subject::Source,
                      "unknown character set \"" + ShownName(sourceName) + "\"");
    }
    if (!ResolveName(targetName.c_str(), target)) {
        return refuse(OpenError::UnknownName, Subject::Target,
                      "unknown character set \"" + ShownName(targetName) + "\"");
    }
    // Translit is taken as the last enumerator. A policy added after it would be refused here
    // until this bound is moved.
    if (options.policy > Policy::Translit) {
        return refuse(OpenError::BadArgument, Subject::Options,
                      "unknown policy " + std::to_string(int(options.policy)));
    }
    if (options.lineEnd != LineEnd::Keep && !LineEndsRewritable(*target)) {
        return refuse(OpenError::Unsupported, Subject::LineEnd,
                      "line ends cannot be rewritten in " + ShownName(targetName));
    }
    if (!options.replacement.empty()) {
        if (options.policy != Policy::Replace) {
            return refuse(OpenError::BadArgument, Subject::Options, "a replacement is written only when replacing");
        }
        // The length is counted in bytes as the caller wrote them, before any conversion to the
        // target: 16 bytes pass and 17 are refused.
        if (options.replacement.size() > kLongestReplacement) {
            return refuse(OpenError::BadArgument, Subject::Options,
                          "a replacement of " + std::to_string(options.replacement.size()) + " bytes is longer than " +
                              std::to_string(kLongestReplacement));
        }
    }
    return OpenCheck();
}

} // namespace

OpenCheck CheckOpen(const char *from, const char *to, const Options &options)
{
    // Both resolved names are dropped, since only the verdict is wanted. A null `from` passes
    // here, while Converter::Impl::Open refuses it.
    ResolvedName source, target;
    return CheckNames(from, to, options, &source, &target);
}

bool Converter::Impl::Open(const qlcs_host::Plugin &host, const char *from, const char *to, const Options &settings)
{
    // The address is kept, not a copy: NewChecker and SwitchSource read it again long after Open
    // has returned, so the plug-in must outlive the converter.
    plugin = &host;
    options = settings;
    // Zero stands for the default size. NextCut derives its limits from blockSize, so it is
    // settled before any input arrives.
    if (options.blockSize == 0) {
        options.blockSize = Options().blockSize;
    }
    if (from == nullptr || to == nullptr) {
        return Refuse(OpenError::BadArgument, "no character-set name given");
    }
    sourceName = from;
    targetName = to;
    if (!host.ok()) {
        return Refuse(OpenError::PluginNotFound, "the plug-in is not loaded: " + host.error());
    }

    // The names, and what the target can be asked to do.
    const OpenCheck check = CheckNames(from, to, options, &source, &target);
    if (!check.ok()) {
        return Refuse(check.error, check.message);
    }
    // This comes after CheckNames, which has to see the policy as the caller gave it. From here on
    // the pipeline knows only Strict, Replace and Drop, and transliteration is a flag of its own.
    if (options.policy == Policy::Translit) {
        options.policy = Policy::Strict; // iconv's //TRANSLIT: what cannot be transliterated stops it
        options.transliterate = true;
    }
    // The ICU route returns before the pair, the split rule, the walk and the checker are made.
    // Code that uses those must therefore not run when icu is set, which is why SwitchSource tests
    // it first.
    if (IcuRoute::Wanted(source, target, options)) {
        icu = std::make_unique<IcuRoute>();
        opened = icu->Open(host, source, target, sourceName, targetName, options, &error);
        if (!opened) {
            openError = OpenError::Unsupported;
        }
        return opened;
    }
    if (options.policy == Policy::Replace) {
        std::string why;
        if (!PluginReplacement(target, options.replacement, targetName, &substitute, &why)) {
            // A set of the plug-in's own tables: the text as the plug-in
            // writes it, into the set it converts to (EUC-JP for
            // ISO-2022-JP, whose writer then puts it in its escapes).
            Converter into(host, "UTF-8", target.row->name, Options());
            std::string bytes;
            // An empty result is refused as well as a failed one, since writing nothing for a
            // fault would amount to dropping it. The reason shown is the one PluginReplacement
            // gave, not the inner converter's.
            if (options.replacement.empty() || !into.ok() || !into.Convert(options.replacement, &bytes) ||
                bytes.empty()) {
                return Refuse(OpenError::BadArgument, why);
            }
            substitute = bytes;
        }
        // Control bytes in a stateful target would be read as its escapes.
        const bool controls = std::any_of(substitute.begin(), substitute.end(),
                                          [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        // The bytes are compared as unsigned char because plain char may be signed: 0xA4 would
        // then be -92 and count as a control byte.
        if (IsIso2022Jp(target.wrapper) && controls) {
            return Refuse(OpenError::BadArgument, "a replacement in " + ShownName(targetName) + " must be printable");
        }
    }

    // The pair on the plug-in.
    baseDir = options.baseDir.empty() ? host.DefaultBaseDir() : options.baseDir;
    // An empty directory becomes "/". The emptiness test has to come first, as back() on an empty
    // string is undefined.
    if (baseDir.empty() || baseDir.back() != '/') {
        baseDir += '/';
    }
    if (!pair.Open(host.functions(), *source.row, *target.row, baseDir, &error)) {
        openError = OpenError::ServicesFailed;
        return false;
    }
    // The repertoire is set on the pair before a checker is made over it. Targets with none of
    // these three wrappers keep the pair's own default.
    if (target.wrapper == Wrapper::Iso2022Jp) {
        pair.SetRepertoire(PairMapping::Repertoire::Jis0208);
    } else if (target.wrapper == Wrapper::Iso2022Jp1) {
        pair.SetRepertoire(PairMapping::Repertoire::Jis0208And0212);
    } else if (target.wrapper == Wrapper::Iso2022JpWide) {
        pair.SetRepertoire(PairMapping::Repertoire::NoJis0212);
    }
    rule = std::make_unique<SplitRule>(*source.row, *target.row);
    walk = std::make_unique<CharWalk>(*source.row);
    checked = NewChecker(pair);
    opened = true;
    // Restart builds the filters from source, target and options, so it runs once those are final.
    Restart(true);
    return true;
}

std::unique_ptr<CheckedConversion> Converter::Impl::NewChecker(PairMapping &with) const
{
    // A replacement of the caller's own is written by Commit, which then
    // needs every fault reported, as under Drop.
    auto checker = std::make_unique<CheckedConversion>(with, Replacing(),
                                                       SourceDecoder(plugin->functions(), baseDir, *source.row));
    // The checker is built from plugin, baseDir and source, and its names from sourceName and
    // targetName, so all of these must be up to date before the call. SwitchSource assigns the new
    // source first for that reason.
    checker->SetNames(sourceName, targetName);
    return checker;
}

void Converter::Impl::Restart(bool newOutput)
{
    const FilterSettings filterSettings{options.policy != Policy::Strict, options.writeByteOrderMark, options.lineEnd,
                                        options.policy == Policy::Drop};
    inputFilter = MakeInputFilter(source, filterSettings);
    // Without newOutput the existing writer is kept along with its state, so the output goes on as
    // one stream while the input starts afresh.
    if (newOutput || !outputFilter) {
        outputFilter = MakeOutputFilter(target, filterSettings);
    }
    pending.clear();
    queue.clear();
    // queueAt indexes into queue, so the two are reset together. Lines count from 1 and offsets
    // from 0.
    queueAt = 0;
    offset = 0;
    line = 1;
    taken = 0;
    ended = finished = completed = grow = refusedInput = stopped = hasFirst = false;
    asciiSoFar = true;
    stopStatus = Status::InputEmpty;
    fault = Fault();
    first = Fault();
    skipFrom = skipTo = 0;
    skipWhy = "";
    skipped = 0;
    replaced = 0;
}

size_t Converter::Impl::Drain(uint8_t *output, size_t room)
{
    // Only what fits is handed out, and the rest waits. With 10 bytes queued and room for 4, three
    // calls return 4, 4 and 2, and queueAt goes 4, 8 and back to 0.
    const size_t count = std::min(room, queue.size() - queueAt);
    // memcpy must not be given a null pointer even for no bytes, and an empty vector's data() may
    // be null.
    if (count != 0) {
        memcpy(output, queue.data() + queueAt, count);
        queueAt += count;
    }
    // Once read to its end the queue is emptied, which lets Queue swap the next piece in rather
    // than append it.
    if (queueAt == queue.size()) {
        queue.clear();
        queueAt = 0;
    }
    return count;
}

void Converter::Impl::Queue(std::vector<uint8_t> &bytes)
{
    // The swap needs an empty queue, or bytes still waiting would be lost, and no writer, or its
    // work would be bypassed. It leaves the caller's vector empty, so a caller must not count on
    // its contents afterwards.
    if (!outputFilter && queue.empty()) {
        queue.swap(bytes); // the piece's output as it is, without a copy
        queueAt = 0;
        return;
    }
    const std::vector<uint8_t> *out = &bytes;
    if (outputFilter) {
        // filtered is a scratch buffer shared by Queue, FinishOutput and Replacement. Each clears
        // it before use, as the filter is handed it to add to.
        filtered.clear();
        outputFilter->Filter(bytes.data(), bytes.size(), &filtered);
        out = &filtered;
    }
    queue.insert(queue.end(), out->begin(), out->end());
}

void Converter::Impl::FinishOutput()
{
    if (outputFilter) {
        filtered.clear();
        outputFilter->Finish(&filtered);
        queue.insert(queue.end(), filtered.begin(), filtered.end());
    }
}

void Converter::Impl::Replacement()
{
    // The writer first writes what it owes before any byte of its own (a
    // byte-order mark) and returns to its first state (ISO-2022-JP's
    // ASCII), so that the replacement stands as written.
    if (outputFilter) {
        static const uint8_t kNothing = 0;
        filtered.clear();
        outputFilter->Filter(&kNothing, 0, &filtered);
        outputFilter->Finish(&filtered);
        queue.insert(queue.end(), filtered.begin(), filtered.end());
    }
    // A copy is made because Queue may swap its argument away, and substitute is needed again for
    // the next fault.
    std::vector<uint8_t> bytes(substitute.begin(), substitute.end());
    Queue(bytes); // through the writer, as any output
}

void Converter::Impl::Finish()
{
    FinishOutput();
    if (inputFilter && inputFilter->replaced != 0) {
        replaced += inputFilter->replaced;
        // The reader's first replacement, unless the converter's came first.
        if (!hasFirst || inputFilter->firstReplacedOffset < first.offset) {
            // Both offsets are positions in the input, so they compare directly: a converter's
            // replacement at 900 gives way to a reader's at 120, while one at 50 stays.
            hasFirst = true;
            first = Fault();
            first.offset = inputFilter->firstReplacedOffset;
            first.line = inputFilter->firstReplacedLine;
            first.message = inputFilter->firstReplaced;
        }
        // The reader's count is cleared once added, so that a second call would not add it again.
        inputFilter->replaced = 0;
    }
    finished = true;
}

bool Converter::Impl::Take(const uint8_t *data, size_t n, bool final)
{
    if (asciiSoFar && source.row->layout == Layout::Utf8) {
        // Only a UTF-8 or US-ASCII source may switch (SwitchSource); the
        // bytes are or-ed together, which the compiler vectorises, rather
        // than tested one by one.
        uint8_t high = 0;
        // One byte with the top bit set is enough to show in the result: 0x41 | 0xC3 is 0xC3,
        // which is not below 0x80. The flag is never raised again except by Restart.
        for (size_t i = 0; i < n; ++i) {
            high |= data[i];
        }
        asciiSoFar = high < 0x80;
    }
    if (!inputFilter) {
        pending.insert(pending.end(), data, data + n);
        taken += n;
        return true;
    }
    std::string message;
    // On refusal only the fault's message and kind are noted. The place is filled in later by
    // FilterFault, once the good text ahead of it in pending has been committed. The refused call
    // is not added to taken.
    if (!inputFilter->Filter(data, n, final, &pending, &message)) {
        fault = Fault();
        fault.kind = FaultKind::Malformed;
        fault.message = message;
        refusedInput = true;
        return false;
    }
    taken += n;
    return true;
}

Fault Converter::Impl::Locate(const PieceFault &found, const uint8_t *data, size_t n) const
{
    Fault located;
    // The cast relies on both enumerations giving the same fault the same value, so they have to
    // change together.
    located.kind = FaultKind(found.kind);
    const uint64_t at = offset + found.offset;
    located.offset = inputFilter ? inputFilter->InputOffset(at) : at;
    // found.offset counts from data, whose first byte stands at offset and line, so Locate must
    // run before either counter moves past this piece. With offset at 4096 and a fault 10 bytes
    // in, the place is 4106 before mapping. The min keeps the count inside the data when the fault
    // lies beyond it.
    located.line = line + walk->LineFeeds(data, std::min(found.offset, n));
    std::string described;
    // Bytes are copied only when the whole fault lies inside the piece. Otherwise located.bytes
    // stays empty, and the description is made from the piece itself.
    if (found.length != 0 && found.offset + found.length <= n) {
        located.bytes.assign(reinterpret_cast<const char *>(data + found.offset), found.length);
        if (inputFilter && inputFilter->SwapsUnits()) {
            // The bytes as they stand in the input, not as the plug-in read them.
            for (size_t i = 0; i + 1 < located.bytes.size(); i += 2) {
                // Each pair of bytes is turned round, and an odd last byte stays where it is: 41
                // 00 D8 becomes 00 41 D8.
                std::swap(located.bytes[i], located.bytes[i + 1]);
            }
            PieceFault shown = found;
            // The copy begins at the bad bytes themselves, so the fault's offset within it is 0.
            shown.offset = 0;
            described = checked->Describe(reinterpret_cast<const uint8_t *>(located.bytes.data()),
                                          located.bytes.size(), shown);
        }
    }
    if (described.empty()) {
        described = checked->Describe(data, n, found);
    }
    located.hasCodePoint = found.hasCodePoint;
    located.codePoint = found.codePoint;
    const char *note = inputFilter ? inputFilter->BytesNote() : nullptr;
    located.message = Where(located.line, located.offset) + ": " + described + (note ? note : "");
    return located;
}

bool CheckPiece(CheckedConversion &with, const uint8_t *data, size_t n, bool final, bool haveFirst, Piece *piece,
                PieceRoom *room)
{
    // Only the piece and the room are written here, and none of the converter's counters. What was
    // found takes effect when Commit is given the piece, so a result can still be discarded.
    piece->output.clear();
    piece->replaced = 0;
    piece->hasFirst = haveFirst; // a first replacement already known is not searched for again
    piece->failed = false;
    piece->ok = with.Convert(data, n, final, &piece->output, &piece->fault, &piece->failed, &piece->replaced,
                             &piece->hasFirst, &piece->first, &piece->lineFeeds, room);
    // Output in the room counts only when the piece converted: else what
    // is written of it is written again, through the queue.
    piece->inRoom = piece->ok && room != nullptr && room->written != 0;
    piece->roomWritten = piece->inRoom ? room->written : 0;
    // hasFirst goes in as what was known and comes out as what is known now. Only a change from
    // false to true means piece->first was filled by this call.
    piece->newFirst = !haveFirst && piece->hasFirst;
    piece->final = final;
    return piece->ok;
}

bool Converter::Impl::Commit(const uint8_t *data, size_t n, Piece &piece, bool fromPending)
{
    // Under Drop, or with a replacement of the caller's, a fault is
    // skipped and the rest of the piece converted again, in small steps,
    // so that finding each fault stays cheap: the piece covers data[at,
    // end). The step starts small after each fault and doubles while the
    // text converts, so that dense faults (a damaged file) cost little more
    // than sparse ones.
    constexpr size_t kDropStep = 4096;
    constexpr size_t kFirstDropStep = 64;
    size_t step = kDropStep;
    // Replacing() is the case where the checker writes the replacements itself. In the other
    // Replace case Commit writes substitute, and so has to step over the faults as Drop does.
    const bool skipping = options.policy == Policy::Drop || (options.policy == Policy::Replace && !Replacing());
    size_t at = 0;
    size_t end = n;
    // Each round settles data[at, end), whose check is already in piece, then checks the next
    // stretch. Say n is 10000 with a bad byte at 100: bytes 0 to 99 are written, at becomes 101,
    // and the next stretch is at most 64 bytes. While the text converts, the following ones may be
    // 128, 256 and so on up to 4096.
    for (;;) {
        const uint8_t *const start = data + at;
        const size_t size = end - at;
        if (!piece.ok) {
            // A failure of the services is not a fault in the text. It has no place to step over,
            // so it ends the conversion under any policy.
            if (piece.failed) {
                error = "the conversion services could not convert the block at byte offset " +
                        std::to_string(inputFilter ? inputFilter->InputOffset(offset) : offset) + " (" + sourceName +
                        " to " + targetName + ")";
                Stop(Status::Failed);
                return false;
            }
            const PieceFault found = piece.fault;
            const bool placed = found.length != 0 && found.offset + found.length <= size;
            // Everything before the fault is written: it converts alone, as
            // a fault is never inside the character before it.
            Piece before;
            // The part before the fault is checked as not final, because more input follows it,
            // and with the first replacement taken as known, so none is searched for.
            if (found.offset != 0 && found.offset <= size && CheckPiece(*checked, start, found.offset, false, true, &before)) {
                Queue(before.output);
            }
            if (!skipping || !placed) {
                fault = Locate(found, start, size);
                FinishOutput();
                // Stretches before `at` are already counted in offset and line but still lie in
                // pending. skipFrom marks where counting must resume and skipTo how much to erase.
                // A skipTo of 0 means the fault cannot be stepped over, and skipWhy then says why.
                skipFrom = at;
                skipTo = fromPending && placed ? at + found.offset + found.length : 0;
                skipWhy = placed ? "a fault of a whole-stream conversion cannot be stepped over; Reset starts again"
                                 : "the bytes at fault are not known, so the fault cannot be stepped over";
                Stop(Status::Fault);
                return false;
            }
            ++replaced;
            // Locate reads offset and line as they stood at the start of this stretch, so it is
            // called before both are advanced below.
            if (!hasFirst) {
                hasFirst = true;
                first = Locate(found, start, size);
            }
            if (options.policy == Policy::Replace) {
                Replacement();
            }
            step = kFirstDropStep;
            const size_t skip = found.offset + found.length;
            line += walk->LineFeeds(start, skip);
            at += skip;
        } else {
            replaced += piece.replaced;
            if (piece.newFirst && !hasFirst) {
                hasFirst = true;
                first = Locate(piece.first, start, size);
            }
            // Output already in the caller's room must not be queued too, or it would appear
            // twice. It is only counted.
            if (piece.inRoom) {
                roomWritten += piece.roomWritten;
                piece.inRoom = false;
            } else {
                Queue(piece.output);
            }
            line += piece.lineFeeds;
            at = end;
        }
        // start is where this round began, so the difference is what the round used up, whether
        // converted or skipped. The reader is then told that positions before offset are finished
        // with.
        offset += uint64_t(data + at - start);
        if (inputFilter) {
            inputFilter->Consumed(offset);
        }
        // An empty piece also leaves here after its first round, with at, end and n all 0.
        if (at == n) {
            return true;
        }
        end = n;
        // piece still describes the stretch just settled, so the step grows only after a success
        // and stays at 64 right after a fault.
        if (piece.ok) {
            step = std::min(step * 2, kDropStep);
        }
        if (n - at > step) {
            // A cut of 0 means no boundary was found within the step, and the whole rest is then
            // tried at once rather than a character split.
            const size_t cut = rule->Find(data + at, step);
            end = cut != 0 ? at + cut : n;
        }
        CheckPiece(*checked, data + at, end - at, piece.final && end == n, hasFirst, &piece);
    }
}

bool Converter::Impl::SwitchSource(const char *from)
{
    const auto refuse = [this, from](const std::string &why) {
        error = "cannot read on as " + ShownName(from != nullptr ? from : "") + ": " + why;
        return false;
    };
    // The refusals come before anything is changed, so that a refused switch leaves the converter
    // able to read on with its old source.
    if (icu) {
        return refuse("a conversion through ICU keeps its source");
    }
    if (stopped || ended || finished) {
        return refuse(stopped ? "the conversion has stopped" : "the last piece was given");
    }
    if (source.row->layout != Layout::Utf8 || !asciiSoFar) {
        return refuse("only a UTF-8 or US-ASCII source whose input so far is all ASCII changes");
    }
    ResolvedName next, sameTarget;
    const OpenCheck check = CheckNames(from, targetName.c_str(), options, &next, &sameTarget);
    if (!check.ok()) {
        return refuse(check.message);
    }
    if (next.wrapper == Wrapper::Icu) {
        return refuse("a set converted through ICU cannot take over a conversion");
    }
    const uint32_t id = next.row->charSetId;
    // ASCII text has to mean the same under both sources. UTF-16 takes two bytes for a letter, and
    // in EBCDIC the letter A is 0xC1 rather than 0x41.
    if (next.row->layout == Layout::Utf16 || next.row->layout == Layout::Lmbcs ||
        (id >= QLCS_CHARSET_EBCDIC_037 && id <= QLCS_CHARSET_EBCDIC_875)) {
        return refuse("it does not read ASCII as ASCII");
    }
    if (target.row->layout == Layout::Lmbcs) {
        return refuse("LMBCS output is written in one piece, which a change of source would cut");
    }
    const FilterSettings filterSettings{options.policy != Policy::Strict, options.writeByteOrderMark, options.lineEnd,
                                        options.policy == Policy::Drop};
    std::unique_ptr<InputFilter> reader = MakeInputFilter(next, filterSettings);
    // Where the new reader takes over: after everything taken.
    const uint64_t produced = offset + pending.size();
    // The new reader starts behind the pending bytes: with offset 4096 and 100 pending it starts
    // at 4196. Its input offset comes from the old reader, which may have taken more or fewer
    // bytes than it produced, and its line includes the line feeds still pending.
    const uint64_t inputOffset = inputFilter ? inputFilter->InputOffset(produced) : produced;
    if (reader && !reader->StartAt(produced, inputOffset, line + walk->LineFeeds(pending.data(), pending.size()))) {
        return refuse("it cannot start in the middle of a text");
    }
    PairMapping opened;
    std::string why;
    if (!opened.Open(plugin->functions(), *next.row, *target.row, baseDir, &why)) {
        return refuse(why);
    }
    // The repertoire was chosen from the target's wrapper in Open. The target stays, so the new
    // pair takes over the same limit.
    opened.SetRepertoire(pair.repertoire());
    // What was taken is converted as the source it was read as; all ASCII,
    // it may end anywhere.
    if (!pending.empty() && !ConvertPiece(pending.size())) {
        // On a fault the old source, pair and reader all remain, as they are replaced only below.
        return false;
    }
    // The order matters: the rule, the walk and the checker are all made from the new source, and
    // the checker from the new pair. The writer is left alone, so the output continues without a
    // break.
    pair = std::move(opened);
    source = next;
    sourceName = from;
    rule = std::make_unique<SplitRule>(*source.row, *target.row);
    walk = std::make_unique<CharWalk>(*source.row);
    checked = NewChecker(pair);
    inputFilter = std::move(reader);
    return true;
}

bool Converter::Impl::ConvertPiece(size_t cut, PieceRoom *room)
{
    // The room may be written directly only if nothing has to come between or before. Output still
    // queued belongs ahead of this piece, and a writer has to see every byte.
    if (room != nullptr && (outputFilter || queueAt != queue.size())) {
        room = nullptr;
    }
    CheckPiece(*checked, pending.data(), cut, ended && cut == pending.size(), hasFirst, &piece, room);
    // After a fault pending is left whole, because skipFrom and skipTo are positions in it.
    if (!Commit(pending.data(), cut, piece, true)) {
        return false;
    }
    pending.erase(pending.begin(), pending.begin() + long(cut));
    return true;
}

bool Converter::Impl::NextCut(size_t *cut)
{
    // With no more input to wait for, the rest is one piece, whether or not it ends on a boundary.
    // If nothing is left the cut is 0.
    if (ended) {
        *cut = pending.size();
        return true;
    }
    const size_t longest = rule->LongestPiece(options.blockSize);
    const size_t longestWait = longest + rule->LongestWait(options.blockSize);
    *cut = rule->Find(pending.data(), pending.size());
    // A proper cut is preferred. Only when a full piece has gathered without one is FindAnyway
    // asked for a less strict one.
    if (*cut == 0 && pending.size() >= longest) {
        *cut = rule->FindAnyway(pending.data(), pending.size());
    }
    // There are three outcomes: true with a cut, true with a cut of 0, which asks for more input,
    // and false when longestWait bytes hold no usable cut. The last limit keeps pending from
    // growing without end.
    return *cut != 0 || pending.size() < longestWait;
}

Converter::Impl::Next Converter::Impl::Advance(size_t *cut, const std::function<bool()> &settle)
{
    *cut = 0;
    // settle runs before a fault is recorded and can veto it by returning false. Either way the
    // answer is Stop, so a caller must look at the converter's state to learn why.
    if (refusedInput) {
        if (settle()) {
            FilterFault();
        }
        return Next::Stop;
    }
    if (!NextCut(cut)) {
        if (settle()) {
            NoCutFault();
        }
        return Next::Stop;
    }
    return *cut != 0 ? Next::Piece : Next::MoreInput;
}

void Converter::Impl::FilterFault()
{
    // The reader took what came before the bad bytes, whole characters
    // only: that text is written, unless a fault in it comes first.
    const std::string what = fault.message;
    if (!pending.empty()) {
        // This text is not final, since refused bytes follow it. If Commit stops on a fault here,
        // that earlier fault is the one reported.
        CheckPiece(*checked, pending.data(), pending.size(), false, hasFirst, &piece);
        if (!Commit(pending.data(), pending.size(), piece, true)) {
            return;
        }
        pending.clear();
    }
    FinishOutput();
    const InputFilter::Refused &refused = inputFilter->refused;
    fault = Fault();
    fault.kind = refused.kind;
    // The reader gives this offset in terms of the input already, so it is not mapped through
    // InputOffset.
    fault.offset = refused.offset;
    fault.line = line; // the text before the refused bytes is all committed
    fault.bytes = refused.bytes;
    fault.message = Where(line, fault.offset) + ": " + what;
    skipFrom = skipTo = 0;
    skipWhy = "bytes the reader of the source refused cannot be stepped over; Reset starts again";
    Stop(Status::Fault);
}

void Converter::Impl::NoCutFault()
{
    fault = Fault();
    // Nothing in pending has been committed at this point, so the fault is placed at its first
    // byte.
    fault.offset = inputFilter ? inputFilter->InputOffset(offset) : offset;
    fault.line = line;
    fault.message = Where(line, fault.offset) + ": no character boundary in the next " +
                    std::to_string(pending.size()) + " bytes where the input can be cut " +
                    "(malformed input?); nothing after it was converted";
    skipFrom = skipTo = 0;
    skipWhy = "input with no character boundary cannot be stepped over";
    Stop(Status::Fault);
}

bool Converter::Impl::SkipFault()
{
    if (!stopped || stopStatus != Status::Fault) {
        error = "there is no fault to step over";
        return false;
    }
    // The second test guards the erase below against a range longer than what is pending.
    if (skipTo == 0 || skipTo > pending.size()) {
        error = skipWhy;
        return false;
    }
    // The range covers the good text that Commit wrote ahead of the fault as well as the bad
    // bytes, as neither was counted when it stopped. With skipFrom 0, a fault at 100 and 2 bad
    // bytes, offset moves on by 102.
    line += walk->LineFeeds(pending.data() + skipFrom, skipTo - skipFrom);
    offset += skipTo - skipFrom;
    if (inputFilter) {
        inputFilter->Consumed(offset);
    }
    // The erase runs from the start of pending, not from skipFrom, because stretches committed
    // before the fault are still there. What remains then begins exactly at offset.
    pending.erase(pending.begin(), pending.begin() + long(skipTo));
    skipFrom = skipTo = 0;
    stopped = false;
    stopStatus = Status::InputEmpty;
    fault = Fault();
    ++skipped;
    return true;
}

} // namespace qlcs_engine
