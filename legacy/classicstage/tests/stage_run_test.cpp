// ClassicStage driven by a script through PlayHost: a game whose start ini loads the components,
// StageHost and ClassicStage; the assembled script starts the host, makes a CG buffer and a host
// picture, shows them as sprites, draws, moves one, and writes what StageHost reads back from the
// screen to the engine log. The dynamic loader's report shows ClassicStage freed before the
// components it bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/assembler/script_file.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/child_process.h"
#include "tests/support/pic_table_writer.h"
#include "tests/support/temp_dir.h"

#ifdef PLAYHOST_BIN

namespace classicstagetest {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLoadList = {"CanvasMaker", "PixelOpsSimd", "Graph",
                                            "ImageReader", "PicPlugin",    "LegacyTunes",
                                            "StageHost",   "ClassicStage"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Params(const std::vector<std::string>& names, const char* type = "int") {
  std::string out;
  for (const std::string& n : names) out += ".param " + n + " " + type + "\n";
  return out;
}

// The exports as the script declares them.
std::string Libraries() {
  return ".library ClassicStage\n"
         ".hllfunc CG_Create void\n" +
         Params({"n", "w", "h", "r", "g", "b", "alpha"}) +
         ".hllfunc CreateSprite int\n" + Params({"n", "cg1", "cg2", "cg3", "type"}) +
         ".hllfunc SetPos void\n" + Params({"n", "x", "y"}) +
         ".hllfunc SetMoveTime void\n" + Params({"n", "time"}) +
         ".hllfunc SetMove void\n" + Params({"n", "x", "y"}) +
         ".hllfunc Draw void\n"
         ".hllfunc QuerySpritePos void\n.param n int\n" +
         Params({"x", "y"}, "ref@int") +
         ".hllfunc SoundPlay int\n.param wave int\n"
         ".hllfunc SoundWait void\n.param wave int\n"
         ".hllfunc MusicPlay int\n" + Params({"music", "fadeIn", "volume"}) +
         ".hllfunc MusicFade int\n" + Params({"music", "time", "volume"}) +
         ".hllfunc CreateTextSprite int\n" + Params({"n", "x", "y", "w", "h"}) +
         ".hllfunc MessageOutput void\n" +
         Params({"sprite", "size", "r", "g", "b", "face", "wait", "gap", "centre"}) +
         ".hllfunc WaitKeySimple void\n.param key ref@int\n"
         ".hllfunc MenuAdd void\n.param text string\n.param number int\n"
         ".hllfunc MenuOpen void\n.param out ref@int\n" +
         Params({"frame", "size", "margin", "gap", "initial", "centre"}) +
         ".hllfunc SetShow void\n" + Params({"first", "count", "show"}) +
         ".hllfunc DrawEffect void\n" + Params({"effect", "time", "skippable"}) +
         ".hllfunc DrawEffectAlphaMap void\n" + Params({"map", "time", "skippable"}) +
         ".hllfunc QuakeScreen void\n" + Params({"mode", "v1", "v2", "time", "skippable"}) +
         ".library StageHost\n"
         ".hllfunc StageHost_Start int\n" +
         Params({"w", "h"}) + ".hllfunc StageHost_AddPicture int\n" +
         Params({"n", "w", "h", "r", "g", "b", "alpha"}) + ".hllfunc StageHost_Checksum int\n" +
         Params({"x", "y", "w", "h"}) +
         ".hllfunc StageHost_ShownCount int\n"
         ".hllfunc StageHost_LoadCount int\n.param n int\n"
         ".hllfunc StageHost_TraceCount int\n"
         ".hllfunc StageHost_SoundCalls int\n.param text string\n"
         ".hllfunc StageHost_MusicCalls int\n.param text string\n"
         ".hllfunc StageHost_AddMusic int\n" + Params({"n", "length"}) +
         ".hllfunc StageHost_Now int\n"
         ".hllfunc StageHost_MuteGroup int\n" + Params({"group", "muted"}) +
         ".hllfunc StageHost_SetPumpStep int\n.param ms int\n"
         ".hllfunc StageHost_SetPumpsLeft int\n.param pumps int\n"
         ".hllfunc StageHost_KeyAt int\n" + Params({"delay", "code", "down"}) +
         ".hllfunc StageHost_PointerAt int\n" + Params({"delay", "x", "y", "inside"}) +
         ".hllfunc StageHost_PendingInput int\n"
         ".hllfunc StageHost_SetMessageText int\n.param text string\n"
         ".hllfunc StageHost_MessageText int\n.param text string\n"
         ".hllfunc StageHost_MessageEmpties int\n"
         ".hllfunc StageHost_PaintedCount int\n.param text string\n" +
         ".library OutputLog\n.hllfunc OpenLog int\n.param name string\n"
         ".hllfunc WriteLog void\n.param log int\n.param text string\n";
}

std::string Push(const std::vector<int>& values) {
  std::string out;
  for (int v : values) out += "  PUSH " + std::to_string(v) + "\n";
  return out;
}

std::string Call(const std::string& library, const std::string& function,
                 const std::vector<int>& args) {
  return Push(args) + "  CALLHLL " + library + " " + function + "\n";
}

// global = the call's int result.
std::string Keep(const std::string& global, const std::string& call) {
  return "  PUSHGLOBALPAGE\n  PUSH global:" + global + "\n" + call + "  ASSIGN\n  POP\n";
}

// The program: the globals, main running `body` after opening the log and writing every global
// to it at the end ("[stage] name=value"), and the message function the VM wants.
std::string Program(const std::vector<std::string>& globals, std::string body) {
  std::string head = Libraries();
  for (const std::string& g : globals) head += ".global " + g + " int\n";
  body = "  S_PUSH \"stage\"\n  CALLHLL OutputLog OpenLog\n  POP\n" + body;
  for (const std::string& g : globals) {
    body += "  PUSH 0\n  S_PUSH \"" + g + "=\"\n  PUSHGLOBALPAGE\n  PUSH global:" + g +
            "\n  REF\n  I_STRING\n  S_ADD\n  CALLHLL OutputLog WriteLog\n";
  }
  return head + ".function main int\n" + body +
         "  PUSH 0\n  CALLSYS system.Exit\n  PUSH 0\n  RETURN\n" +
         ".function message void\n.arg number int\n.arg count int\n.arg text string\n  RETURN\n";
}

// The ref argument: the global's page and index.
std::string Ref(const std::string& global) {
  return "  PUSHGLOBALPAGE\n  PUSH global:" + global + "\n";
}

std::string Script(const std::vector<std::string>& globals) {
  std::string body;
  body += Keep("started", Call("StageHost", "StageHost_Start", {64, 48}));
  body += Call("ClassicStage", "CG_Create", {1, 8, 8, 255, 0, 0, 255});
  body += Keep("picture", Call("StageHost", "StageHost_AddPicture", {2, 4, 4, 0, 255, 0, 255}));
  body += Keep("sprite1", Call("ClassicStage", "CreateSprite", {1, 1, 0, 0, 0}));
  body += Call("ClassicStage", "SetPos", {1, 10, 10});
  body += Keep("sprite2", Call("ClassicStage", "CreateSprite", {2, 2, 0, 0, 0}));
  body += Call("ClassicStage", "SetPos", {2, 30, 20});
  body += "  CALLHLL ClassicStage Draw\n";
  body += Keep("red", Call("StageHost", "StageHost_Checksum", {10, 10, 8, 8}));
  body += Keep("green", Call("StageHost", "StageHost_Checksum", {30, 20, 4, 4}));
  body += Keep("black", Call("StageHost", "StageHost_Checksum", {0, 0, 8, 8}));
  body += Keep("shown", Call("StageHost", "StageHost_ShownCount", {}));
  body += Keep("loads", Call("StageHost", "StageHost_LoadCount", {2}));
  // A 100 ms move that Draw plays to its end.
  body += Call("ClassicStage", "SetMoveTime", {1, 10});
  body += Call("ClassicStage", "SetMove", {1, 40, 30});
  body += "  CALLHLL ClassicStage Draw\n";
  body += Keep("x", "  PUSH 0\n");
  body += Keep("y", "  PUSH 0\n");
  body += "  PUSH 1\n  PUSHGLOBALPAGE\n  PUSH global:x\n  PUSHGLOBALPAGE\n  PUSH global:y\n"
          "  CALLHLL ClassicStage QuerySpritePos\n";
  body += Keep("moved", Call("StageHost", "StageHost_Checksum", {40, 30, 8, 8}));
  body += Keep("left", Call("StageHost", "StageHost_Checksum", {10, 10, 8, 8}));
  body += Keep("shownAfter", Call("StageHost", "StageHost_ShownCount", {}));
  // A wave played and waited for: 500 ms, the host channel's own length.
  body += Keep("soundStart", Call("StageHost", "StageHost_Now", {}));
  body += Keep("played", Call("ClassicStage", "SoundPlay", {3}));
  body += Call("ClassicStage", "SoundWait", {3});
  body += Keep("soundTime", Call("StageHost", "StageHost_Now", {}));
  body += Keep("loadedWave", "  S_PUSH \"0: load 3\"\n  CALLHLL StageHost StageHost_SoundCalls\n");
  body += Keep("playedWave", "  S_PUSH \"0: play\"\n  CALLHLL StageHost StageHost_SoundCalls\n");
  // Wave 3 plays in group 1 (80): muting the group silences it, unmuting restores it.
  body += Keep("muted", Call("StageHost", "StageHost_MuteGroup", {1, 1}));
  body += Keep("unmuted", Call("StageHost", "StageHost_MuteGroup", {1, 0}));
  body += Keep("silent", "  S_PUSH \"0: volume 0 0\"\n  CALLHLL StageHost StageHost_SoundCalls\n");
  body += Keep("restored", "  S_PUSH \"0: volume 0 80\"\n  CALLHLL StageHost StageHost_SoundCalls\n");
  // Music started over half a second and faded.
  body += Keep("music", Call("StageHost", "StageHost_AddMusic", {5, 12340}));
  body += Keep("musicPlayed", Call("ClassicStage", "MusicPlay", {5, 50, 80}));
  body += Keep("musicFaded", Call("ClassicStage", "MusicFade", {5, 100, 20}));
  body += Keep("fadeIn", "  S_PUSH \"0: volume 500 80\"\n  CALLHLL StageHost StageHost_MusicCalls\n");
  body += Keep("fade", "  S_PUSH \"0: volume 1000 20\"\n  CALLHLL StageHost StageHost_MusicCalls\n");
  body += Keep("traces", Call("StageHost", "StageHost_TraceCount", {}));
  return Program(globals, body);
}

// A game that talks with the player and shows effects: a message written into a text sprite (its
// "Hi" replaced by "Yo" through the replace-string file, stored with the start ini's byte map), a
// key wait and a menu driven by StageHost's input timeline, a cross-fade, an alpha-map wipe (no
// effect file: a plain cut) and a screen quake.
std::string TalkScript(const std::vector<std::string>& globals) {
  auto text = [](const std::string& function, const std::string& value) {
    return "  S_PUSH \"" + value + "\"\n  CALLHLL StageHost " + function + "\n";
  };
  std::string body;
  body += Keep("started", Call("StageHost", "StageHost_Start", {320, 240}));
  // A 1 ms clock step, and pumps enough for every wait.
  body += Call("StageHost", "StageHost_SetPumpStep", {1}) + "  POP\n";
  body += Call("StageHost", "StageHost_SetPumpsLeft", {1000000}) + "  POP\n";
  body += Keep("textSprite", Call("ClassicStage", "CreateTextSprite", {10, 0, 0, 200, 40}));
  body += Keep("messageSet", text("StageHost_SetMessageText", "Hi"));
  body += Call("ClassicStage", "MessageOutput", {10, 16, 255, 255, 255, 0, 0, 0, 0});
  body += Keep("paintedH", text("StageHost_PaintedCount", "H"));
  body += Keep("paintedY", text("StageHost_PaintedCount", "Y"));
  body += Keep("paintedO", text("StageHost_PaintedCount", "o"));
  body += Keep("messageLeft", text("StageHost_MessageText", ""));
  body += Keep("emptied", Call("StageHost", "StageHost_MessageEmpties", {}));
  // Enter goes down 400 ms from now and up at 600 ms.
  body += Keep("keyDown", Call("StageHost", "StageHost_KeyAt", {400, 13, 1}));
  body += Keep("keyUp", Call("StageHost", "StageHost_KeyAt", {600, 13, 0}));
  body += Keep("key", "  PUSH 0\n");
  body += Keep("keyStart", Call("StageHost", "StageHost_Now", {}));
  body += Ref("key") + "  CALLHLL ClassicStage WaitKeySimple\n";
  body += Keep("keyTime", Call("StageHost", "StageHost_Now", {}));
  // Three items over a hidden frame at (10, 10); lines 18 apart from (14, 14): the pointer goes
  // onto line 2 and the left button clicks.
  body += Call("ClassicStage", "CG_Create", {1, 100, 80, 0, 0, 128, 255});
  body += Keep("frame", Call("ClassicStage", "CreateSprite", {50, 1, 0, 0, 0}));
  body += Call("ClassicStage", "SetPos", {50, 10, 10});
  body += Call("ClassicStage", "SetShow", {50, 1, 0});
  for (int item = 1; item <= 3; ++item) {
    body += "  S_PUSH \"" + std::string(1, char('A' + item - 1)) + "\"\n  PUSH " +
            std::to_string(item) + "\n  CALLHLL ClassicStage MenuAdd\n";
  }
  body += Keep("pointer", Call("StageHost", "StageHost_PointerAt", {20, 15, 33, 1}));
  body += Keep("click", Call("StageHost", "StageHost_KeyAt", {40, 1, 1}));
  body += Keep("release", Call("StageHost", "StageHost_KeyAt", {80, 1, 0}));
  body += Keep("menu", "  PUSH 0\n");
  body += Ref("menu") + Push({50, 16, 4, 2, 0, 0}) + "  CALLHLL ClassicStage MenuOpen\n";
  // A green sprite appears through a 100 ms cross-fade, moves through an alpha-map wipe, then
  // the screen quakes for 100 ms.
  body += Call("ClassicStage", "CG_Create", {2, 8, 8, 0, 255, 0, 255});
  body += Keep("sprite3", Call("ClassicStage", "CreateSprite", {3, 2, 0, 0, 0}));
  body += Call("ClassicStage", "SetPos", {3, 100, 100});
  body += Keep("effectStart", Call("StageHost", "StageHost_Now", {}));
  body += Call("ClassicStage", "DrawEffect", {1, 10, 1});
  body += Keep("effectTime", Call("StageHost", "StageHost_Now", {}));
  body += Keep("faded", Call("StageHost", "StageHost_Checksum", {100, 100, 8, 8}));
  body += Call("ClassicStage", "SetPos", {3, 200, 150});
  body += Call("ClassicStage", "DrawEffectAlphaMap", {5, 10, 1});
  body += Keep("wiped", Call("StageHost", "StageHost_Checksum", {200, 150, 8, 8}));
  body += Keep("wipedFrom", Call("StageHost", "StageHost_Checksum", {100, 100, 8, 8}));
  body += Keep("beforeQuake", Call("StageHost", "StageHost_Checksum", {0, 0, 320, 240}));
  body += Call("ClassicStage", "QuakeScreen", {0, 8, 8, 10, 0});
  body += Keep("afterQuake", Call("StageHost", "StageHost_Checksum", {0, 0, 320, 240}));
  body += Keep("pending", Call("StageHost", "StageHost_PendingInput", {}));
  body += Keep("traces", Call("StageHost", "StageHost_TraceCount", {}));
  return Program(globals, body);
}

// FNV-1a of a w x h block of one colour, as StageHost sums the screen.
int32_t BlockChecksum(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  uint32_t v = 2166136261u;
  for (int32_t i = 0; i < w * h; ++i) {
    for (uint8_t byte : {b, g, r}) {
      v ^= byte;
      v *= 16777619u;
    }
  }
  return int32_t(v & 0x7fffffffu);
}

// What a PlayHost run of a game left: its exit code, standard error, the engine log and the
// dynamic loader's report.
struct GameRun {
  int exitCode = -1;
  std::string stderrText, log, loaderReport;
};

// Runs the script as a game whose start ini loads `loadList` (and holds `moreIni`), headless,
// with `files` in the game folder.
GameRun RunGame(const std::string& scriptText, const std::vector<std::string>& loadList,
                const std::string& bootName, const std::string& moreIni = "",
                const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files = {}) {
  testsupport::TempDir game;
  for (const auto& [name, bytes] : files) {
    game.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::string dlls;
  for (const std::string& name : loadList) {
    dlls += (dlls.empty() ? "\"" : ", \"") + name + ".dll\"";
  }
  game.WriteFile("VarelStart.ini", "GameName = \"Stage Game\"\nCodeName = \"code.plb\"\n"
                                   "BootName = \"" + bootName +
                                       std::to_string(getpid()) + "\"\nLoadDLL = { " + dlls +
                                       " }\n" + moreIni);
  const char setting[12] = {'S', 'F', 'S', 'F', 0, 0, 0, 0, 2, 0, 0, 0};
  game.WriteFile("InstallInfo/SaveFolderSetting.ini", std::string(setting, 12));
  scriptasm::WriteScriptFile(scriptasm::ProgramFromText(scriptText), game.host(), "code.plb");
  const std::string errPath = game.HostPath("stderr.txt"), logPath = game.HostPath("engine.log");
  const std::string loaderPath = game.HostPath("loader");
  GameRun run;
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
  run.stderrText = ReadAll(errPath);
  run.log = ReadAll(logPath);
  for (const auto& entry : fs::directory_iterator(game.host())) {
    if (entry.path().filename().string().rfind("loader", 0) == 0) {
      run.loaderReport += ReadAll(entry.path());
    }
  }
  return run;
}

TEST(StageRun, AScriptDrawsSpritesThroughPlayHostAndReadsTheScreenBack) {
  const std::vector<std::string> globals = {"started", "picture", "sprite1", "sprite2",
                                            "red",     "green",   "black",   "shown",
                                            "loads",   "x",       "y",       "moved",
                                            "left",    "shownAfter", "soundStart",
                                            "played",  "soundTime", "loadedWave", "playedWave",
                                            "muted",   "unmuted", "silent", "restored",
                                            "music",   "musicPlayed", "musicFaded", "fadeIn",
                                            "fade",    "traces"};
  const GameRun run = RunGame(Script(globals), kLoadList, "StageRun");
  const std::string& stderrText = run.stderrText;
  const int exitCode = run.exitCode;
  ASSERT_EQ(exitCode, 0) << stderrText;
  EXPECT_EQ(stderrText.find("notice: "), std::string::npos) << stderrText;
  const int32_t red = BlockChecksum(8, 8, 0, 0, 255), green = BlockChecksum(4, 4, 0, 255, 0);
  const int32_t black = BlockChecksum(8, 8, 0, 0, 0);
  const std::vector<std::pair<std::string, int32_t>> values = {
      {"started", 1}, {"picture", 1}, {"sprite1", 1}, {"sprite2", 1}, {"red", red},
      {"green", green}, {"black", black},
      // Init's whole screen and both sprites: one box.
      {"shown", 1},
      // The picture was decoded once, for the sprite; drawing uses the cached one.
      {"loads", 1}, {"x", 40}, {"y", 30}, {"moved", red}, {"left", black},
      // Five 20 ms steps of the move, each shown.
      {"shownAfter", 6}, {"soundStart", 0}, {"played", 1}, {"soundTime", 0},
      // Channel 0 loaded and played wave 3 once.
      {"loadedWave", 1}, {"playedWave", 1},
      // The volume set at the load and the one restored.
      {"muted", 1}, {"unmuted", 1}, {"silent", 1}, {"restored", 2},
      // The music started at 0 and rose to 80 over 500 ms, then fell to 20 over one second.
      {"music", 1}, {"musicPlayed", 1}, {"musicFaded", 1}, {"fadeIn", 1}, {"fade", 1},
      {"traces", 0}};
  // The clock readings around the wave's wait: it lasted the channel's 500 ms, within a pump.
  const std::string& log = run.log;
  auto reading = [&](const std::string& name) {
    const size_t at = log.find("[stage] " + name + "=");
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + name.size() + 9);
  };
  const int32_t soundStart = reading("soundStart"), soundTime = reading("soundTime");
  EXPECT_GE(soundTime - soundStart, 500);
  EXPECT_LT(soundTime - soundStart, 540);
  std::string expected;
  for (const auto& [name, value] : values) {
    const int32_t shown = name == "soundStart" ? soundStart : name == "soundTime" ? soundTime : value;
    expected += "[stage] " + name + "=" + std::to_string(shown) + "\n";
  }
  EXPECT_EQ(log, expected) << stderrText;
  // Freed while the program ran, ClassicStage before every component it bound.
  const std::string& report = run.loaderReport;
  auto freedAt = [&](const std::string& name) {
    return report.find("/" + name + ".so [0];  destroying link map");
  };
  const size_t stage = freedAt("ClassicStage");
  ASSERT_NE(stage, std::string::npos) << "ClassicStage was not freed";
  for (const std::string& name : kLoadList) {
    if (name == "ClassicStage") continue;
    ASSERT_NE(freedAt(name), std::string::npos) << name << " was not freed";
    EXPECT_LT(stage, freedAt(name)) << name;
  }
}

TEST(StageRun, AScriptTalksWithThePlayerAndPlaysEffectsThroughPlayHost) {
  const std::vector<std::string> globals = {
      "started",  "textSprite", "messageSet", "paintedH", "paintedY", "paintedO", "messageLeft",
      "emptied",  "keyDown",    "keyUp",      "key",      "keyStart",    "keyTime",
      "frame",    "pointer",    "click",      "release",  "menu",        "sprite3",
      "effectStart", "effectTime", "faded",   "wiped",    "wipedFrom",   "beforeQuake",
      "afterQuake", "pending",  "traces"};
  const std::vector<std::string> loadList = {
      "CanvasMaker", "PixelOpsSimd", "Graph", "ImageReader", "PicPlugin",  "PixelBlender",
      "GlyphPainter", "LegacyTunes", "Qwirl", "StageHost",   "ClassicStage"};
  // The start ini stores XXI text with each byte's complement; the replace-string file is stored so.
  std::array<uint8_t, 256> map{};
  std::string mapList;
  for (size_t b = 0; b < 256; ++b) {
    map[b] = uint8_t(255 - b);
    mapList += (b == 0 ? "" : ", ") + std::to_string(map[b]);
  }
  const GameRun run =
      RunGame(TalkScript(globals), loadList, "StageTalk", "XxiByteMap = { " + mapList + " }\n",
              {{"classicstagerplc.xxi", testsupport::XxiFile("Hi Yo\r\n", map)}});
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText.find("notice: "), std::string::npos) << run.stderrText;
  auto reading = [&](const std::string& name) {
    const size_t at = run.log.find("[stage] " + name + "=");
    return at == std::string::npos ? INT32_MIN : std::atoi(run.log.c_str() + at + name.size() + 9);
  };
  const int32_t green = BlockChecksum(8, 8, 0, 255, 0), black = BlockChecksum(8, 8, 0, 0, 0);
  const std::vector<std::pair<std::string, int32_t>> values = {
      {"started", 1}, {"textSprite", 1}, {"messageSet", 1},
      // The replaced text's characters drawn once each by the glyph painter; the host's text
      // taken and emptied.
      {"paintedH", 0}, {"paintedY", 1}, {"paintedO", 1}, {"messageLeft", 0}, {"emptied", 1},
      {"keyDown", 1}, {"keyUp", 1}, {"key", 13}, {"frame", 1}, {"pointer", 1}, {"click", 1},
      {"release", 1}, {"menu", 2}, {"sprite3", 1},
      // The sprite shown where each effect put it, nothing left where it was.
      {"faded", green}, {"wiped", green}, {"wipedFrom", black},
      // Every timeline event was applied; nothing was reported.
      {"pending", 0}, {"traces", 0}};
  for (const auto& [name, value] : values) EXPECT_EQ(reading(name), value) << name << "\n" << run.log;
  // The key counted when it was let go, 600 ms on; the cross-fade took its 100 ms.
  EXPECT_GE(reading("keyTime") - reading("keyStart"), 600);
  EXPECT_LT(reading("keyTime") - reading("keyStart"), 900);
  EXPECT_GE(reading("effectTime") - reading("effectStart"), 100);
  EXPECT_LT(reading("effectTime") - reading("effectStart"), 110);
  // The quake left the screen as it was.
  EXPECT_NE(reading("beforeQuake"), INT32_MIN);
  EXPECT_EQ(reading("afterQuake"), reading("beforeQuake"));
}

}  // namespace
}  // namespace classicstagetest

#endif  // PLAYHOST_BIN

