#include "demo/mod_folder.h"

#include <string>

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
         "file = \"extra.bin\"\n";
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
  };
}

std::vector<std::string> ModFolderPaths() {
  std::vector<std::string> paths;
  for (const DemoFile& file : BuildModFolder(std::string(40, '0'))) paths.push_back(file.path);
  return paths;
}

}  // namespace demo
