// PlayHost with the components on its load list: a game whose start ini lists CanvasMaker, Graph,
// PixelOpsSimd, PixelFx, ImageReader, PicPlugin, DiskAccess and the tests' ComponentProbe, once
// with copies in the game's DLL folder and once by bare name beside the program, and once
// ImageReader without CanvasMaker. The assembled script calls the probe, keeps
// each answer in a global and writes the globals to the engine log, which the test reads back;
// the dynamic loader's own report shows every module unloaded before the program ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/assembler/script_file.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kComponents = {"CanvasMaker", "Graph",       "PixelOpsSimd",
                                              "PixelFx",     "ImageReader", "PicPlugin",
                                              "DiskAccess",  "ComponentProbe"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The probe's functions as the script declares them, then the logging library.
const char* const kLibraries =
    ".library ComponentProbe\n"
    ".hllfunc ProbeObjects int\n.param name string\n"
    ".hllfunc ProbeFromGameFolder int\n.param name string\n"
    ".hllfunc ProbeSurface int\n"
    ".hllfunc ProbeBlend int\n.param rate int\n"
    ".hllfunc ProbeSimdCopy int\n"
    ".hllfunc ProbeCrossFade int\n.param rate int\n"
    ".hllfunc ProbeFile int\n.param value int\n"
    ".hllfunc ProbeDecode int\n"
    ".hllfunc ProbeTable int\n.param version int\n"
    ".library OutputLog\n.hllfunc OpenLog int\n.param name string\n"
    ".hllfunc WriteLog void\n.param log int\n.param text string\n";

// A global set from a probe call, and the log line written from the global.
struct Probe {
  std::string global;
  std::string call;  // pushes the arguments and calls the probe
};

std::string Script(const std::vector<Probe>& probes) {
  std::string head = kLibraries;
  std::string body = "  S_PUSH \"probe\"\n  CALLHLL OutputLog OpenLog\n  POP\n";
  for (const Probe& p : probes) {
    head += ".global " + p.global + " int\n";
    body += "  PUSHGLOBALPAGE\n  PUSH global:" + p.global + "\n" + p.call + "  ASSIGN\n  POP\n";
  }
  for (const Probe& p : probes) {
    body += "  PUSH 0\n  S_PUSH \"" + p.global +
            "=\"\n  PUSHGLOBALPAGE\n  PUSH global:" + p.global +
            "\n  REF\n  I_STRING\n  S_ADD\n  CALLHLL OutputLog WriteLog\n";
  }
  // The engine looks up the script's message function at the start.
  return head + ".function main int\n" + body +
         "  PUSH 0\n  CALLSYS system.Exit\n  PUSH 0\n  RETURN\n" +
         ".function message void\n.arg number int\n.arg count int\n.arg text string\n  RETURN\n";
}

std::vector<Probe> Probes(const std::vector<std::string>& components) {
  std::vector<Probe> probes;
  for (const std::string& name : components) {
    const std::string dll = name + ".dll";
    probes.push_back({std::string("objects") + name,
                      "  S_PUSH \"" + dll + "\"\n  CALLHLL ComponentProbe ProbeObjects\n"});
    probes.push_back({std::string("inGame") + name,
                      "  S_PUSH \"" + dll + "\"\n  CALLHLL ComponentProbe ProbeFromGameFolder\n"});
  }
  probes.push_back({"surface", "  CALLHLL ComponentProbe ProbeSurface\n"});
  probes.push_back({"blend", "  PUSH 128\n  CALLHLL ComponentProbe ProbeBlend\n"});
  probes.push_back({"simdCopy", "  CALLHLL ComponentProbe ProbeSimdCopy\n"});
  probes.push_back({"crossFade", "  PUSH 128\n  CALLHLL ComponentProbe ProbeCrossFade\n"});
  probes.push_back({"file", "  PUSH 424242\n  CALLHLL ComponentProbe ProbeFile\n"});
  probes.push_back({"decode", "  CALLHLL ComponentProbe ProbeDecode\n"});
  probes.push_back({"table", "  PUSH 12\n  CALLHLL ComponentProbe ProbeTable\n"});
  return probes;
}

struct Run {
  int exitCode = -1;
  std::string log, stderrText, loaderReport;
};

Run RunGame(bool copiesInDllFolder, const std::vector<std::string>& components) {
  testsupport::TempDir game;
  std::string loadList;
  for (const std::string& name : components) {
    loadList += (loadList.empty() ? "\"" : ", \"") + name + ".dll\"";
  }
  game.WriteFile("VarelStart.ini",
                 "GameName = \"Component Game\"\nCodeName = \"code.plb\"\n"
                 "BootName = \"ComponentRun" +
                     std::to_string(getpid()) + (copiesInDllFolder ? "a" : "b") +
                     std::to_string(components.size()) + "\"\nLoadDLL = { " + loadList + " }\n");
  const char setting[12] = {'S', 'F', 'S', 'F', 0, 0, 0, 0, 2, 0, 0, 0};
  game.WriteFile("InstallInfo/SaveFolderSetting.ini", std::string(setting, 12));
  scriptasm::WriteScriptFile(scriptasm::ProgramFromText(Script(Probes(components))), game.host(), "code.plb");
  const fs::path bin = fs::path(PLAYHOST_BIN).parent_path();
  if (copiesInDllFolder) {
    game.MakeFolder("DLL");
    for (const std::string& name : components) {
      fs::copy_file(bin / (name + ".so"), fs::path(game.HostPath("DLL")) / (name + ".so"));
    }
  }
  const std::string errPath = game.HostPath("stderr.txt"), logPath = game.HostPath("engine.log");
  const std::string loaderPath = game.HostPath("loader");
  Run run;
  {
    testsupport::ChildProcess child(
        PLAYHOST_BIN, {},
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "PLAYHOST_NOTICE=stderr",
         "PLAYHOST_LOG=" + logPath, "XDG_DOCUMENTS_DIR=" + game.HostPath("documents"),
         "XDG_DATA_HOME=" + game.HostPath("data"), "XDG_CONFIG_HOME=" + game.HostPath("config"),
         "HOME=" + game.host(), "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + loaderPath},
        game.host(), errPath);
    run.exitCode = child.Wait(120);
  }
  run.log = ReadAll(logPath);
  run.stderrText = ReadAll(errPath);
  for (const auto& entry : fs::directory_iterator(game.host())) {
    if (entry.path().filename().string().rfind("loader", 0) == 0)
      run.loaderReport += ReadAll(entry.path());
  }
  return run;
}

// Each module was unloaded while the program ran (the loader destroys a link map only when a
// module is freed, never at exit).
void ExpectAllFreed(const Run& run, const std::vector<std::string>& components) {
  for (const std::string& name : components) {
    const std::string file = "/" + name + ".so";
    const size_t at = run.loaderReport.find(file + " [0];  destroying link map");
    EXPECT_NE(at, std::string::npos) << name << " was not freed";
  }
}

void CheckRun(bool copiesInDllFolder) {
  const Run run = RunGame(copiesInDllFolder, kComponents);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText.find("notice: "), std::string::npos) << run.stderrText;
  const std::string inGame = copiesInDllFolder ? "1" : "0";
  std::string expected;
  const int objects[] = {3, 2, 1, 1, 1, 2, 2, -1};  // the probe is no component: no CreateInterface
  for (size_t i = 0; i < kComponents.size(); ++i) {
    expected += "[probe] objects" + kComponents[i] + "=" + std::to_string(objects[i]) + "\n";
    expected += "[probe] inGame" + kComponents[i] + "=" + inGame + "\n";
  }
  expected +=
      "[probe] surface=13216\n[probe] blend=128127\n[probe] simdCopy=1\n[probe] crossFade=149\n"
      "[probe] file=424242\n[probe] decode=34009250\n[probe] table=12501\n";
  EXPECT_EQ(run.log, expected) << run.stderrText;
  ExpectAllFreed(run, kComponents);
}

TEST(ComponentRun, LoadsTheComponentsFromTheGamesDllFolder) {
  CheckRun(true);
}

TEST(ComponentRun, LoadsTheComponentsByBareNameBesideThePlayHostProgram) {
  CheckRun(false);
}


// Without CanvasMaker on the list, ImageReader's Decode gives null and shows nothing; the probes
// that make surfaces themselves find no factory.
TEST(ComponentRun, ImageReaderWithoutCanvasMakerDecodesNothing) {
  const std::vector<std::string> components = {"ImageReader", "ComponentProbe"};
  const auto run = RunGame(false, components);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText.find("notice: "), std::string::npos) << run.stderrText;
  EXPECT_EQ(run.log,
            "[probe] objectsImageReader=1\n[probe] inGameImageReader=0\n"
            "[probe] objectsComponentProbe=-1\n[probe] inGameComponentProbe=0\n"
            "[probe] surface=-1\n[probe] blend=-1\n[probe] simdCopy=-1\n[probe] crossFade=-1\n"
            "[probe] file=-1\n[probe] decode=-2\n[probe] table=-1\n")
      << run.stderrText;
  ExpectAllFreed(run, components);
}

}  // namespace
