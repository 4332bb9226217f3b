#include "demo/mod_folder.h"

#include <string>

#include "demo/bmp_writer.h"
#include "demo/picture_fixture.h"

namespace demo {
namespace {

constexpr std::string_view kSummary = "example mod: kessa build mod/kessa-mod.toml";

std::vector<std::uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

std::string Manifest(std::string_view image_sha1) {
  return "# An example mod: build it with  kessa build mod/kessa-mod.toml\n"
         "# Paths are relative to this file; the outputs go to mod/build/.\n"
         "[base]\n"
         "image = \"../kessa.img\"\n"
         "sha1 = \"" + std::string(image_sha1) + "\"\n"
         "\n"
         "[output]\n"
         "image = \"build/mod.img\"\n"
         "patch = \"build/mod.ppf\"\n"
         "report = \"build/report.html\"\n"
         "# The map the report draws event 0 on (its label names no place); the maps come\n"
         "# from mapdata/ and unitbmp/ beside the base image.\n"
         "report_event_maps = { 0 = 1 }\n"
         "description = \"Example mod of the demo\"\n"
         "\n"
         "# Battle units from a CSV, as kessa entd load takes it.\n"
         "[[step]]\n"
         "units = \"units.csv\"\n"
         "\n"
         "# A file of the disc's tree replaced in place.\n"
         "[[step]]\n"
         "iso_put = \"/README.TXT\"\n"
         "file = \"readme.txt\"\n"
         "\n"
         "# A file written at a sector of the empty area.\n"
         "[[step]]\n"
         "place = 61000\n"
         "file = \"extra.bin\"\n"
         "\n"
         "# A sprite built from pictures and palettes, as kessa sheet build takes them; too big\n"
         "# for the sectors of position 7, it goes to the lowest free run.\n"
         "[[step]]\n"
         "sprite = 7\n"
         "at = \"free\"\n"
         "[step.sheet]\n"
         "attack = \"../bitmaps/attack.bmp\"\n"
         "wait = \"../bitmaps/wait.bmp\"\n"
         "face = \"../bitmaps/face.bmp\"\n"
         "palettes = { 1 = \"../palettes/warm.pal\", 2 = \"../palettes/cool.pal\" }\n"
         "\n"
         "# An SP2 file built in place over the one of position 12.\n"
         "[[step]]\n"
         "sprite = 12\n"
         "sheet = { kind = \"sp2\", sheet = \"../bitmaps/sp2.bmp\", face = \"../bitmaps/face.bmp\" }\n"
         "\n"
         "# Unit images from a folder (00.bmp to 81.bmp or .png, as kessa unitimage export names\n"
         "# them) into the unit image file of the disc, with palette 1 of each slot.\n"
         "[[step]]\n"
         "unit_images = \"/UNIT.BIN\"\n"
         "folder = \"unit-images\"\n";
}

std::vector<std::uint8_t> ExtraFile() {
  std::vector<std::uint8_t> bytes(6000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
  return bytes;
}

}  // namespace

std::vector<DemoFile> BuildModFolder(std::string_view image_sha1) {
  const std::string summary(kSummary);
  return {
      {std::string(kModManifestPath), Text(Manifest(image_sha1)), summary},
      {"mod/units.csv", Text("event,slot,level,brave,faith\r\n0,0,99,97,3\r\n0,1,42,70,70\r\n"), summary},
      {"mod/readme.txt", Text("The example mod replaced this file.\r\n"), summary},
      {"mod/extra.bin", ExtraFile(), summary},
      {"mod/unit-images/00.bmp", EncodeBmp(BuildDemoPicture(24, 40)), summary},
      {"mod/unit-images/62.bmp", EncodeBmp(BuildDemoPicture(48, 48)), summary},
  };
}

std::vector<std::string> ModFolderPaths() {
  std::vector<std::string> paths;
  for (const DemoFile& file : BuildModFolder(std::string(40, '0'))) paths.push_back(file.path);
  return paths;
}

}  // namespace demo
