/*
 * Turns a finished DiffReport into lines for people or into one JSON object. The text writer stops
 * after one line when nothing differs; otherwise it prints a section for each kind of finding and
 * leaves out the empty ones, while the JSON writer gives its top-level keys even where a list is
 * empty. Both split the single file list into plain files and directories by the directory flag.
 * The JSON helpers share one JsonWriter that the caller has already positioned after a key, so
 * each of them must write exactly one complete value before it returns.
 */
#include "imagediff/diff_report.h"

#include <string>

namespace imagediff {
namespace {

// Ranges a line of the text report lists; --json lists every one it keeps.
constexpr std::size_t kRangesShown = 8;

// Only a count of exactly 1 takes the singular, so zero reads "0 bytes".
std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ExtentText(const Extent& extent) {
  return "sector " + std::to_string(extent.lba) + ", " + Plural(extent.size, "byte", "bytes");
}

std::string ContentText(const FileDiff& diff) {
  std::string text = "content: " + Plural(diff.bytes_changed, "byte", "bytes") + " changed at " +
                     disc::RangesText(diff.byte_ranges.ranges(), kRangesShown);
  if (!diff.byte_ranges.complete()) text += " (ranges merged past " + std::to_string(kMostRanges) + ")";
  return text;
}

// Collects the parts first and joins them at the end, so the separator is right for whatever mix
// of change bits is set. The extents are dereferenced unchecked: kAdded needs new_extent, kGone
// needs old_extent, and kMoved and kSizeChanged need both.
void WriteFileLine(std::ostream& out, const FileDiff& diff) {
  std::vector<std::string> parts;
  if (diff.changes & kAdded) parts.push_back("added at " + ExtentText(*diff.new_extent));
  if (diff.changes & kGone) parts.push_back("gone from " + ExtentText(*diff.old_extent));
  if (diff.changes & kMoved) {
    parts.push_back("moved from sector " + std::to_string(diff.old_extent->lba) + " to " + std::to_string(diff.new_extent->lba));
  }
  if (diff.changes & kSizeChanged) {
    parts.push_back("size " + std::to_string(diff.old_extent->size) + " -> " + std::to_string(diff.new_extent->size));
  }
  if (diff.changes & kRecordChanged) parts.push_back("record fields changed");
  // A directory gets no byte ranges. Its differing records are listed instead, and the general
  // phrase is used only when the content bit is set but there is no record to list.
  if (diff.directory) {
    if (!diff.records.empty()) {
      std::string records = "records changed: ";
      // The index test puts the separator before every item but the first: records A and B give
      // "records changed: A; B".
      for (std::size_t i = 0; i < diff.records.size(); ++i) records += (i ? "; " : "") + diff.records[i];
      parts.push_back(records);
    } else if (diff.changes & kContentChanged) {
      parts.push_back("record bytes changed");
    }
  } else if (diff.changes & kContentChanged) {
    parts.push_back(ContentText(diff));
  }
  if (!diff.sectors.empty()) parts.push_back(disc::SectorsText(diff.sectors.ranges(), kRangesShown));
  out << "  " << diff.path << ": ";
  for (std::size_t i = 0; i < parts.size(); ++i) out << (i ? "; " : "") << parts[i];
  out << '\n';
}

// An absent extent is written as null rather than skipped, because the caller has already written
// the key and it needs a value.
void WriteExtentJson(toolkit::JsonWriter& json, const std::optional<Extent>& extent) {
  if (!extent) {
    json.Null();
    return;
  }
  json.BeginObject().Field("lba", extent->lba).Field("size", extent->size).EndObject();
}

void WriteImageJson(toolkit::JsonWriter& json, const ImageFacts& facts) {
  json.BeginObject()
      .Field("path", facts.path)
      .Field("size", facts.size)
      .Field("sectors", facts.sectors)
      .Field("volume", facts.has_volume)
      .EndObject();
}

// Walks the whole list but writes only the entries of one kind, so two calls with opposite flags
// cover each entry exactly once and keep the report's order within each array.
void WriteFilesJson(toolkit::JsonWriter& json, const DiffReport& report, bool directories) {
  json.BeginArray();
  for (const FileDiff& diff : report.files) {
    if (diff.directory != directories) continue;
    json.BeginObject().Field("path", diff.path).Key("changes").BeginArray();
    for (const std::string& name : ChangeNames(diff.changes)) json.String(name);
    json.EndArray().Key("old");
    WriteExtentJson(json, diff.old_extent);
    json.Key("new");
    WriteExtentJson(json, diff.new_extent);
    json.Field("bytesChanged", diff.bytes_changed).Key("byteRanges");
    disc::WriteRangesJson(json, diff.byte_ranges.ranges());
    // Written beside the ranges so that a reader can tell an exact list from one in which ranges
    // were merged to keep within the limit.
    json.Field("byteRangesComplete", diff.byte_ranges.complete()).Key("sectors");
    disc::WriteRangesJson(json, diff.sectors.ranges());
    // Only a directory's object has this key; a plain file's object lacks it rather than holding
    // an empty array.
    if (directories) {
      json.Key("records").BeginArray();
      for (const std::string& record : diff.records) json.String(record);
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

// Names come out in the order of the table, whatever the numeric values of the bits: kMoved with
// kContentChanged gives "content", "moved". A bit that is not in the table adds no name, and zero
// gives an empty list.
std::vector<std::string> ChangeNames(unsigned changes) {
  std::vector<std::string> names;
  const std::pair<unsigned, const char*> bits[] = {{kContentChanged, "content"}, {kSizeChanged, "size"}, {kMoved, "moved"},
                                                   {kAdded, "added"},            {kGone, "gone"},        {kRecordChanged, "record"}};
  for (const auto& [bit, name] : bits) {
    if (changes & bit) names.push_back(name);
  }
  return names;
}

void WriteDiffText(std::ostream& out, const DiffReport& report) {
  // The sizes are tested as well as the two sector lists, so images of different length are not
  // called identical even if both lists are empty.
  if (report.data_sectors.empty() && report.tail_only.empty() && report.original.size == report.modified.size) {
    out << report.original.path << " and " << report.modified.path << " are identical\n";
    return;
  }
  out << report.original.path << " -> " << report.modified.path << ": user data differ in "
      << Plural(report.data_sectors.count(), "sector", "sectors") << ", only headers or EDC/ECC in "
      << report.tail_only.count() << '\n';
  if (report.original.size != report.modified.size) {
    out << "size " << report.original.size << " -> " << report.modified.size << " bytes\n";
  }
  std::size_t files = 0, directories = 0;
  // The conditional picks one of the two counters and the addition goes to that one. The totals
  // are needed before the lists are printed, since each heading states its count and an empty
  // group gets no heading.
  for (const FileDiff& diff : report.files) (diff.directory ? directories : files) += 1;
  if (files > 0) {
    out << "files (" << files << "):\n";
    for (const FileDiff& diff : report.files) {
      if (!diff.directory) WriteFileLine(out, diff);
    }
  }
  if (directories > 0) {
    out << "directories (" << directories << "):\n";
    for (const FileDiff& diff : report.files) {
      if (diff.directory) WriteFileLine(out, diff);
    }
  }
  if (!report.units.empty()) {
    // The heading counts units but the lines below are fields: two units with three changed fields
    // each give "battle units (2)" and six lines, each repeating its event and slot so that it can
    // be read alone.
    out << "battle units (" << report.units.size() << "):\n";
    for (const UnitDiff& unit : report.units) {
      for (const FieldDiff& field : unit.fields) {
        out << "  event " << unit.event << " slot " << unit.slot << " " << field.key << ": " << field.old_text << " -> "
            << field.new_text << '\n';
      }
    }
  }
  if (!report.sprites.empty()) {
    out << "sprite positions (" << report.sprites.size() << "):\n";
    for (const SpriteDiff& sprite : report.sprites) {
      out << "  " << sprite.position << " " << sprite.name << ": ";
      // A record can point elsewhere while the file's bytes stay the same, so the two facts are
      // told apart. The other branch needs no test of its own, because CompareSprites adds an
      // entry only when at least one of the two flags is set.
      if (sprite.record_changed) {
        out << "record " << ExtentText(sprite.old_extent) << " -> " << ExtentText(sprite.new_extent)
            << (sprite.content_changed ? "; file content changed" : "; same file content");
      } else {
        out << "file content changed";
      }
      out << '\n';
    }
  }
  // The comparison can leave a result without any differing slot; that case prints nothing here.
  if (report.unit_image && !report.unit_image->slots.empty()) {
    out << "unit image slots of " << report.unit_image->path << " (" << report.unit_image->slots.size() << "):";
    for (const SlotDiff& slot : report.unit_image->slots) {
      // A slot with both flags reads "3 (pixels, palette)"; the comma appears only when both words
      // do.
      out << ' ' << slot.slot << " (" << (slot.pixels ? "pixels" : "") << (slot.pixels && slot.palette ? ", " : "")
          << (slot.palette ? "palette" : "") << ')';
    }
    out << '\n';
  }
  if (!report.unowned.empty()) {
    out << "sectors of no file:\n";
    for (const UnownedDiff& unowned : report.unowned) {
      out << "  " << unowned.what << ": " << disc::RangesText(unowned.sectors.ranges(), kRangesShown) << '\n';
    }
  }
  if (!report.tail_only.empty()) {
    out << "sectors whose only difference is their header or EDC/ECC (" << report.tail_only.count()
        << "): " << disc::RangesText(report.tail_only.ranges(), kRangesShown) << '\n';
  }
  for (const std::string& note : report.notes) out << "note: " << note << '\n';
}

// Has no short form for identical images: they give the same keys with zero counts and empty
// arrays, so a program can read them without a special case.
void WriteDiffJson(toolkit::JsonWriter& json, const DiffReport& report) {
  json.BeginObject().Key("original");
  WriteImageJson(json, report.original);
  json.Key("modified");
  WriteImageJson(json, report.modified);
  json.Field("sectorsChanged", report.data_sectors.count()).Field("tailOnlySectors", report.tail_only.count());
  json.Key("files");
  WriteFilesJson(json, report, false);
  json.Key("directories");
  WriteFilesJson(json, report, true);
  json.Key("units").BeginArray();
  for (const UnitDiff& unit : report.units) {
    json.BeginObject().Field("event", unit.event).Field("slot", unit.slot).Field("file", unit.file).Key("fields").BeginArray();
    for (const FieldDiff& field : unit.fields) {
      // The first pair of values is what SetValue gave for the field and the second pair is the
      // wording from ShownText, so a program need not parse text meant for people.
      json.BeginObject()
          .Field("key", field.key)
          .Field("label", field.label)
          .Field("old", field.old_value)
          .Field("new", field.new_value)
          .Field("oldShown", field.old_text)
          .Field("newShown", field.new_text)
          .EndObject();
    }
    json.EndArray().EndObject();
  }
  json.EndArray().Key("sprites").BeginArray();
  for (const SpriteDiff& sprite : report.sprites) {
    json.BeginObject().Field("position", sprite.position).Field("name", sprite.name).Key("old");
    WriteExtentJson(json, sprite.old_extent);
    json.Key("new");
    WriteExtentJson(json, sprite.new_extent);
    json.Field("recordChanged", sprite.record_changed).Field("contentChanged", sprite.content_changed).EndObject();
  }
  json.EndArray().Key("unitImage");
  // Null means that the slots were not compared, while an object with an empty slots array means
  // that they were and none differed.
  if (!report.unit_image) {
    json.Null();
  } else {
    json.BeginObject().Field("path", report.unit_image->path).Key("slots").BeginArray();
    for (const SlotDiff& slot : report.unit_image->slots) {
      json.BeginObject().Field("slot", slot.slot).Field("pixels", slot.pixels).Field("palette", slot.palette).EndObject();
    }
    json.EndArray().EndObject();
  }
  json.Key("unowned").BeginArray();
  for (const UnownedDiff& unowned : report.unowned) {
    // The count is of sectors, not of the ranges that follow: sectors 10 to 14 are one range with
    // a count of 5.
    json.BeginObject().Field("what", unowned.what).Field("count", unowned.sectors.count()).Key("sectors");
    disc::WriteRangesJson(json, unowned.sectors.ranges());
    json.EndObject();
  }
  json.EndArray().Key("tailOnly").BeginObject().Field("count", report.tail_only.count()).Key("sectors");
  disc::WriteRangesJson(json, report.tail_only.ranges());
  json.EndObject().Key("notes").BeginArray();
  for (const std::string& note : report.notes) json.String(note);
  json.EndArray().EndObject();
}

}  // namespace imagediff
