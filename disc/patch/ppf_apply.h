// Applying and undoing PPF patches on an image, and telling whether one applies. Each
// takes the patch's records as they are visited (PpfRecords), so that a patch read from
// its file is never held whole; the forms taking a PpfPatch visit its records in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "disc/image/sector_writer.h"
#include "disc/patch/ppf_format.h"
#include "disc/patch/ppf_records.h"
#include "toolkit/file.h"

namespace disc {

// An image as the checks read it.
struct PpfTarget {
  toolkit::File& file;
  std::uint64_t size;
  std::string_view name = "the image";  // as messages name it
};

// What the patch would do to the image's length.
struct PpfExtent {
  std::uint64_t patched_size = 0;  // the image's size after the patch
  std::uint64_t changed_bytes = 0;
  std::uint64_t records = 0;
};

// The size the image has after the patch. Refused (ErrorCode::Refused) when a record
// starts past the end of the image as the records before it grow it, leaving a hole.
toolkit::Result<PpfExtent> PpfExtentOn(const PpfRecords& records, std::uint64_t image_size);
toolkit::Result<PpfExtent> PpfExtentOn(const PpfPatch& patch, std::uint64_t image_size);

// Checks that the patch was made for this image: the validation block (unless
// check_block is off) and, for 2.0, the image size. Refused with "this patch was made
// for another image" and the reason.
toolkit::Status CheckPpfMadeFor(const PpfPatch& patch, PpfTarget image, bool check_block);

// The first record whose new (or, with undo, original) bytes the image does not hold;
// nothing when it holds them all.
enum class PpfSide { kNew, kOriginal };
struct PpfRecordAt {
  std::uint64_t index = 0;
  std::uint64_t offset = 0;
};
toolkit::Result<std::optional<PpfRecordAt>> FirstRecordNotHeld(const PpfRecords& records, PpfTarget image, PpfSide side);
toolkit::Result<std::optional<std::uint64_t>> FirstRecordNotHeld(const PpfPatch& patch, PpfTarget image, PpfSide side);

// What one reading of the records against the image finds.
struct PpfSurvey {
  toolkit::Result<PpfExtent> extent = PpfExtent{};  // as PpfExtentOn gives it
  std::optional<PpfRecordAt> not_new;       // the first record whose new bytes the image does not hold
  std::optional<PpfRecordAt> not_original;  // with undo data: the first whose undo bytes it does not hold
};
// Told each record as a reading of the records passes it, for a caller's own sums.
using PpfRecordSeen = std::function<void(const PpfRecordView& record)>;
// Reads the records once; not_new_found, if any, is called when not_new is found.
toolkit::Result<PpfSurvey> SurveyPpf(const PpfRecords& records, PpfTarget image,
                                     const std::function<void()>& not_new_found = {}, const PpfRecordSeen& seen = {});

enum class PpfImageState { kApplies, kAlreadyApplied, kNeither };
struct PpfAssessment {
  PpfImageState state = PpfImageState::kNeither;
  std::string reason;  // for kNeither: why it does not apply
  std::string note;    // for kApplies: what the checks saw that does not stop it
  std::optional<PpfExtent> extent;  // for kApplies (and kNeither, once known): the patch on the image
};
// When the image is hashed for the SHA-1 a patch's file id names. Undo data decides on its
// own (every original byte the patch changes is compared), so for a patch carrying it the
// hash, which reads the whole image, can only add a note.
enum class PpfIdentityCheck {
  kWhenItDecides,  // only for a patch without undo data
  kAlways,         // also to note an image patched elsewhere (reports)
};

// Already applied when the image holds every record's new bytes; applies when it was
// made for the image (with check_block: its validation block, undo bytes, and the size
// and SHA-1 its file id names, when it names them and identity asks) and every record
// can be written. An image with another SHA-1 that holds every original byte the undo
// data names (one patched already elsewhere) applies, with a note saying so when hashed.
// The records are read once (SurveyPpf, seen told each), the image hashed meanwhile when
// it must be. A malformed record fails with ErrorCode::BadFormat.
toolkit::Result<PpfAssessment> AssessPpf(const PpfRecords& records, PpfTarget image, bool check_block,
                                         PpfIdentityCheck identity = PpfIdentityCheck::kWhenItDecides,
                                         const PpfRecordSeen& seen = {});
toolkit::Result<PpfAssessment> AssessPpf(const PpfPatch& patch, PpfTarget image, bool check_block);

// Writes every record's new bytes, or its undo bytes, as raw image bytes; progress, if
// any, is told the records written so far.
using PpfWriteProgress = std::function<void(std::uint64_t done)>;
toolkit::Status WritePpfRecords(const PpfRecords& records, SectorWriter& writer, PpfSide side,
                                const PpfWriteProgress& progress = {});
toolkit::Status WritePpfRecords(const PpfPatch& patch, SectorWriter& writer, PpfSide side,
                                const PpfWriteProgress& progress = {});

// Text of a failed check when the image does not hold a record.
std::string RecordNotHeldText(PpfRecordAt record, PpfSide side);
std::string RecordNotHeldText(const PpfPatch& patch, std::uint64_t record_index, PpfSide side);

}  // namespace disc
