/*
 * Turns a finished comparison and its pictures into one HTML page that needs no other file: the
 * style stands in the head and the pictures are embedded as base64 PNG data. Each section goes
 * straight to the stream and closes the tags it opened, so sections can be added or reordered
 * without touching the others. The table helpers write their cells as markup, so the code that
 * builds a cell must escape text taken from the report.
 */
#include "imagediff/diff_html.h"

#include <initializer_list>

#include "imagediff/diff_report.h"

namespace imagediff {
namespace {

// Ranges a cell lists.
constexpr std::size_t kRangesShown = 16;

// Quotes are replaced too, because captions also go into an attribute. The result is not scanned
// again, so the ampersand of a new entity is not escaped a second time.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The dash for a missing extent is an entity, so this text must reach the row unescaped.
std::string ExtentCell(const std::optional<Extent>& extent) {
  if (!extent) return "&mdash;";
  return "sector " + std::to_string(extent->lba) + ", " + std::to_string(extent->size) + " bytes";
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  // The separator goes before each part but the first, so one part stands alone and an empty list
  // gives empty text.
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? std::string(separator) : "") + parts[i];
  return text;
}

// Cells are written as they come. A name with an angle bracket would break the table unless the
// caller has escaped it.
void Row(std::ostream& out, std::initializer_list<std::string> cells) {
  out << "<tr>";
  for (const std::string& cell : cells) out << "<td>" << cell << "</td>";
  out << "</tr>\n";
}

void Head(std::ostream& out, std::initializer_list<const char*> names) {
  out << "<table>\n<tr>";
  for (const char* name : names) out << "<th>" << name << "</th>";
  out << "</tr>\n";
}

void WriteSummary(std::ostream& out, const DiffReport& report) {
  out << "<h2>Images</h2>\n";
  Head(out, {"", "path", "bytes", "sectors", "volume"});
  // The loop takes pointers, so the facts of both images are read in place and not copied.
  for (const auto& [name, facts] : {std::pair{"original", &report.original}, std::pair{"modified", &report.modified}}) {
    Row(out, {name, Escaped(facts->path), std::to_string(facts->size), std::to_string(facts->sectors),
              facts->has_volume ? "ISO 9660" : Escaped("none: " + facts->volume_problem)});
  }
  out << "</table>\n<p>" << report.data_sectors.count() << " sectors with other user data; "
      << report.tail_only.count() << " whose only difference is their header or EDC/ECC.</p>\n";
}

void WriteFiles(std::ostream& out, const DiffReport& report) {
  out << "<h2>Files (" << report.files.size() << ")</h2>\n";
  if (report.files.empty()) {
    out << "<p>No file or directory differs.</p>\n";
    return;
  }
  Head(out, {"path", "changes", "before", "after", "bytes changed", "where"});
  for (const FileDiff& file : report.files) {
    // A directory tells which of its records changed, a file which of its byte ranges. Records are
    // joined before escaping, which leaves the separator as it is.
    const std::string where = file.directory ? Escaped(Joined(file.records, "; "))
                                             : "bytes " + disc::RangesText(file.byte_ranges.ranges(), kRangesShown);
    // Adds the slash that marks a directory only where it is missing, so "/" does not become "//".
    const bool mark_directory = file.directory && !file.path.ends_with('/');
    Row(out, {Escaped(file.path) + (mark_directory ? "/" : ""), Joined(ChangeNames(file.changes), ", "),
              ExtentCell(file.old_extent), ExtentCell(file.new_extent), std::to_string(file.bytes_changed), where});
  }
  out << "</table>\n";
}

// A comparison that was not made leaves the section out, while one that found nothing says so; the
// reader can tell the two apart.
void WriteUnits(std::ostream& out, const DiffReport& report) {
  if (!report.units_compared) return;
  out << "<h2>Battle units (" << report.units.size() << ")</h2>\n";
  if (report.units.empty()) {
    out << "<p>No battle unit differs.</p>\n";
    return;
  }
  Head(out, {"event", "slot", "file", "field", "before", "after"});
  for (const UnitDiff& unit : report.units) {
    // There is one row for each changed field, so a unit with three changes repeats its event and
    // slot three times. The heading counts units, not rows.
    for (const FieldDiff& field : unit.fields) {
      Row(out, {std::to_string(unit.event), std::to_string(unit.slot), Escaped(unit.file), Escaped(field.label),
                Escaped(field.old_text), Escaped(field.new_text)});
    }
  }
  out << "</table>\n";
}

void WriteSprites(std::ostream& out, const DiffReport& report) {
  if (!report.sprites_compared) return;
  out << "<h2>Sprites (" << report.sprites.size() << ")</h2>\n";
  if (report.sprites.empty()) {
    out << "<p>No sprite position differs.</p>\n";
    return;
  }
  Head(out, {"position", "record", "before", "after", "what"});
  for (const SpriteDiff& sprite : report.sprites) {
    // Both flags can be set at once, giving "record, content".
    std::vector<std::string> what;
    if (sprite.record_changed) what.push_back("record");
    if (sprite.content_changed) what.push_back("content");
    Row(out, {std::to_string(sprite.position), Escaped(sprite.name), ExtentCell(sprite.old_extent),
              ExtentCell(sprite.new_extent), Joined(what, ", ")});
  }
  out << "</table>\n";
}

void WriteUnitImage(std::ostream& out, const DiffReport& report) {
  if (!report.unit_image) return;
  out << "<h2>Unit images of " << Escaped(report.unit_image->path) << "</h2>\n";
  Head(out, {"slot", "pixels", "palette"});
  for (const SlotDiff& slot : report.unit_image->slots) {
    Row(out, {std::to_string(slot.slot), slot.pixels ? "changed" : "", slot.palette ? "changed" : ""});
  }
  out << "</table>\n";
}

void WriteUnowned(std::ostream& out, const DiffReport& report) {
  // No flag tells whether these sectors were compared, so an empty list simply gives no section.
  if (report.unowned.empty()) return;
  out << "<h2>Sectors of no file</h2>\n";
  Head(out, {"what", "sectors", "where"});
  for (const UnownedDiff& unowned : report.unowned) {
    Row(out, {Escaped(unowned.what), std::to_string(unowned.sectors.count()),
              disc::RangesText(unowned.sectors.ranges(), kRangesShown)});
  }
  out << "</table>\n";
}

// Expects pictures of one section and subject to stand together, because each is compared only
// with the one before. Subjects A, A, B give two rows; A, B, A would give three.
void WritePictures(std::ostream& out, std::span<const ReportPicture> pictures) {
  std::string section, subject;
  bool in_row = false;
  for (const ReportPicture& picture : pictures) {
    // The section is compared as well, since a subject may recur in the next section and must then
    // start a new row under the new heading.
    if (picture.section != section || picture.subject != subject) {
      if (in_row) out << "</div>\n";
      if (picture.section != section) out << "<h2>" << Escaped(picture.section) << "</h2>\n";
      out << "<div class=\"row\">";
      in_row = true;
      section = picture.section;
      subject = picture.subject;
    }
    // Without image data the caption stands in the row as a plain paragraph, which is how an entry
    // from MissingPicture appears.
    if (picture.png.empty()) {
      out << "<p>" << Escaped(picture.caption) << "</p>";
      continue;
    }
    // The 2 extra pixels are the image's border, 1 on each side: 48 pixels at scale 2 make a
    // figure of 98. The fixed width makes a long caption wrap instead of widening the figure.
    out << "<figure style=\"width:" << picture.width * picture.scale + 2 << "px\"><img alt=\"" << Escaped(picture.caption) << "\" width=\"" << picture.width * picture.scale
        << "\" height=\"" << picture.height * picture.scale << "\" src=\"data:image/png;base64," << Base64(picture.png)
        << "\"><figcaption>" << Escaped(picture.caption) << "</figcaption></figure>";
  }
  // The loop closes a row only when the next one starts, so the last is closed here; with no
  // pictures there is none to close.
  if (in_row) out << "</div>\n";
}

// Rows do not wrap, so before and after stay side by side, while figures restore wrapping for
// their captions. The pixelated rendering keeps enlarged pixels sharp.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1em}"
    "th,td{border:1px solid #bbb;padding:2px 8px;text-align:left;vertical-align:top}"
    "th{background:#eee}"
    ".row{white-space:nowrap}"
    "figure{display:inline-block;margin:0 1em 1em 0;vertical-align:top;white-space:normal}"
    "img{image-rendering:pixelated;border:1px solid #bbb}";

}  // namespace

// Leaves the PNG data empty, which is the sign WritePictures goes by.
ReportPicture MissingPicture(std::string section, std::string subject, std::string line) {
  ReportPicture picture;
  picture.section = std::move(section);
  picture.subject = std::move(subject);
  picture.caption = std::move(line);
  return picture;
}

std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Every started group of 3 bytes takes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Packs up to 3 bytes into 24 bits, first byte highest. Missing bytes at the end count as zero
    // and are never read.
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    // Padding replaces the characters that carry no input: the single byte 77 becomes "TQ==", two
    // bytes get one equals sign.
    text += left > 1 ? kAlphabet[group >> 6 & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

// Pictures follow all the tables, and the notes come last, without a heading when there are none.
void WriteDiffHtml(std::ostream& out, const DiffReport& report, std::span<const ReportPicture> pictures) {
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>What the mod changes</title>"
      << "<style>" << kStyle << "</style></head><body>\n<h1>What the mod changes</h1>\n";
  WriteSummary(out, report);
  WriteFiles(out, report);
  WriteUnits(out, report);
  WriteSprites(out, report);
  WriteUnitImage(out, report);
  WriteUnowned(out, report);
  WritePictures(out, pictures);
  if (!report.notes.empty()) {
    out << "<h2>Notes</h2>\n<ul>\n";
    for (const std::string& note : report.notes) out << "<li>" << Escaped(note) << "</li>\n";
    out << "</ul>\n";
  }
  out << "</body></html>\n";
}

}  // namespace imagediff
