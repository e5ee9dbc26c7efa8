// Movie decoding speed: whole I/P movies (a GOP of 12, 30 pictures a second) of 640 x 480 and
// 1280 x 720 made by the test encoder from a panning texture, decoded on one thread; and the
// parts one by one over a picture's worth of work: the inverse transform of every block, the
// half-pel motion compensation of every macroblock, the conversion into a surface. What the whole
// decode spends beyond those three is the bitstream (the code tables and dequantisation).
//
// The peer is ffmpeg's MPEG-1 decoder on an MPEG-1 stream of the same pictures, size, GOP and bit
// rate: bench/movie_vs_ffmpeg.sh makes it from the raw pictures this program writes (and then
// stops) when PLAYHOST_MOVIE_BENCH_YUV names a folder. Built with libavcodec's development files,
// this program also decodes that stream in-process (BM_PeerDecode, the folder named by
// PLAYHOST_MOVIE_BENCH_PEER), timed exactly as ours is, so that the script can interleave both
// sides' repetitions; without them the script times the ffmpeg program instead.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "media/movie/frame_buffer.h"
#include "media/movie/picture_decoder.h"
#include "media/movie/vidra_decoder.h"
#include "media/movie/vidra_player.h"
#include "platform/host_path.h"
#include "tests/support/vidra_writer.h"

#if defined(PLAYHOST_BENCH_LIBAVCODEC)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
}
#endif

namespace {

constexpr int kFrames = 60;
constexpr int kFps = 30;

struct Movie {
  int width, height;
  std::vector<testsupport::YuvPicture> pictures;
  std::string host_path;
  double mbit_per_second = 0;
};

Movie Make(int width, int height, int q) {
  Movie m{width, height, {}, {}, 0};
  for (int i = 0; i < kFrames; ++i) {
    m.pictures.push_back(testsupport::MakeTestPicture(testsupport::TestScene::kPanningNoise, width,
                                                      height, i, 3, 1, 5));
  }
  testsupport::VidraMovieOptions options;
  options.gop = 12;
  options.intra_q = q;
  options.predicted.q = q;
  options.predicted.r_size = 1;
  options.predicted.search_range = 1;
  options.predicted.centres = {{6, 2}};
  const std::vector<uint8_t> bytes =
      testsupport::EncodeMovie(m.pictures, width, height, options).Build();
  m.host_path =
      "/tmp/playhost-movie-bench-" + std::to_string(width) + "x" + std::to_string(height) + ".vdr";
  if (FILE* f = std::fopen(m.host_path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  m.mbit_per_second = bytes.size() * 8.0 / (double(kFrames) / kFps) / 1e6;
  return m;
}

const Movie& MovieOf(int width) {
  static const Movie vga = Make(640, 480, 6);
  static const Movie hd = Make(1280, 720, 7);
  return width == 640 ? vga : hd;
}

// Arguments: the width, and 1 for the vector code (SSE2 motion compensation, the AVX2 transform
// where the processor has it), 0 for the generic code only.
void BM_Decode(benchmark::State& state) {
  const Movie& m = MovieOf(int(state.range(0)));
  vidra::SetSimdEnabled(state.range(1) != 0);
  const std::string path = platform::HostToEnginePath(m.host_path);
  vidra::CFrameBuffer frames[2];
  for (auto _ : state) {
    vidra::CVidraDecoder decoder;
    if (!decoder.Open(path)) {
      state.SkipWithError("the movie does not open");
      return;
    }
    for (int i = 0; i < kFrames; ++i) {
      uint32_t time;
      decoder.ReadPicture(frames[i & 1], time);
    }
    benchmark::DoNotOptimize(frames[1].y_plane.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["Mbit/s"] = m.mbit_per_second;
  state.counters["simd"] = vidra::IsSimdEnabled() ? 1 : 0;
  vidra::SetSimdEnabled(true);
}

#if defined(PLAYHOST_BENCH_LIBAVCODEC)

// The peer's stream cut into pictures by its parser once, each followed by the zero padding the
// decoder reads past a packet's end.
struct PeerPacket {
  std::vector<uint8_t> bytes;
  int size = 0;
};

std::vector<PeerPacket> LoadPeerPackets(int width, int height) {
  std::vector<PeerPacket> packets;
  const char* folder = std::getenv("PLAYHOST_MOVIE_BENCH_PEER");
  if (folder == nullptr) return packets;
  const std::string path =
      std::string(folder) + "/" + std::to_string(width) + "x" + std::to_string(height) + ".m1v";
  std::vector<uint8_t> stream;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) stream.insert(stream.end(), chunk, chunk + n);
    std::fclose(f);
  }
  if (stream.empty()) return packets;
  const size_t size = stream.size();
  stream.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG1VIDEO);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  const uint8_t* data = stream.data();
  int left = int(size);
  for (;;) {
    uint8_t* out = nullptr;
    int out_size = 0;
    const int used = av_parser_parse2(parser, context, &out, &out_size, data, left, AV_NOPTS_VALUE,
                                      AV_NOPTS_VALUE, 0);
    if (out_size > 0) {
      PeerPacket packet;
      packet.bytes.assign(out, out + out_size);
      packet.bytes.resize(size_t(out_size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
      packet.size = out_size;
      packets.push_back(std::move(packet));
    }
    if (left == 0) break;  // the flush call just made
    data += used;
    left -= used;
  }
  av_parser_close(parser);
  avcodec_free_context(&context);
  return packets;
}

// Arguments as for BM_Decode: 1 lets ffmpeg use the processor's SIMD code, 0 forces its C code
// (as its -cpuflags 0 does). One thread, a fresh decoder each time, every picture received.
void BM_PeerDecode(benchmark::State& state) {
  const Movie& m = MovieOf(int(state.range(0)));
  const std::vector<PeerPacket> packets = LoadPeerPackets(m.width, m.height);
  if (packets.empty()) {
    state.SkipWithError("no peer stream: run bench/movie_vs_ffmpeg.sh");
    return;
  }
  av_force_cpu_flags(state.range(1) != 0 ? -1 : 0);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t decoded = 0;
  for (auto _ : state) {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
      state.SkipWithError("the peer decoder does not open");
      avcodec_free_context(&context);
      break;
    }
    for (const PeerPacket& p : packets) {
      packet->data = const_cast<uint8_t*>(p.bytes.data());
      packet->size = p.size;
      avcodec_send_packet(context, packet);
      while (avcodec_receive_frame(context, frame) == 0) ++decoded;
    }
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) == 0) ++decoded;
    avcodec_free_context(&context);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  av_force_cpu_flags(-1);
  if (decoded != int64_t(state.iterations()) * kFrames) {
    state.SkipWithError("the peer did not decode every picture");
    return;
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  double bytes = 0;
  for (const PeerPacket& p : packets) bytes += p.size;
  state.counters["Mbit/s"] = bytes * 8.0 / (double(kFrames) / kFps) / 1e6;
}

BENCHMARK(BM_PeerDecode)->ArgsProduct({{640, 1280}, {1, 0}})->Unit(benchmark::kMillisecond);

#endif

// Every 8x8 block of a picture through the transform, with a few low-frequency coefficients each
// (as in the movies above).
void BM_InverseTransform(benchmark::State& state) {
  const Movie& m = MovieOf(int(state.range(0)));
  vidra::SetSimdEnabled(state.range(1) != 0);
  const int blocks = m.width * m.height / 64 * 3 / 2;
  std::mt19937 rng(3);
  std::vector<std::array<int32_t, 64>> inputs(256);
  for (auto& block : inputs) {
    block.fill(0);
    for (int k = 0; k < 6; ++k) {
      const int n = vidra::kZigzag[rng() % 12];
      block[size_t(n)] = vidra::kPrescale[n] * (int32_t(rng() % 200) - 100);
    }
  }
  int16_t out[64];
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) {
      std::array<int32_t, 64> k = inputs[size_t(b) & 255];
      vidra::InverseTransform(k.data(), out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations());
  vidra::SetSimdEnabled(true);
}

// Every macroblock predicted with both half-pel flags (the dearest case) and added.
void BM_MotionCompensation(benchmark::State& state) {
  const Movie& m = MovieOf(int(state.range(0)));
  vidra::SetSimdEnabled(state.range(1) != 0);
  vidra::CFrameBuffer ref, frame;
  ref.Resize(m.width, m.height);
  frame.Resize(m.width, m.height);
  for (size_t i = 0; i < ref.y_plane.size(); ++i) ref.y_plane[i] = int16_t(i * 7 % 251);
  const int w = m.width, h = m.height;
  for (auto _ : state) {
    for (int y = 0; y < h; y += 16) {
      for (int x = 0; x < w; x += 16) {
        vidra::AddPrediction(frame.y_plane.data(), ref.y_plane.data(), w, h, x, y, 16, 1, -1, true,
                             true);
        vidra::AddPrediction(frame.cb_plane.data(), ref.cb_plane.data(), w / 2, h / 2, x / 2, y / 2,
                             8, 0, 0, true, false);
        vidra::AddPrediction(frame.cr_plane.data(), ref.cr_plane.data(), w / 2, h / 2, x / 2, y / 2,
                             8, 0, 0, true, false);
      }
    }
    benchmark::DoNotOptimize(frame.y_plane.data());
  }
  state.SetItemsProcessed(state.iterations());
  vidra::SetSimdEnabled(true);
}

void BM_Conversion(benchmark::State& state) {
  const Movie& m = MovieOf(int(state.range(0)));
  vidra::CFrameBuffer frame;
  frame.Resize(m.width, m.height);
  for (size_t i = 0; i < frame.y_plane.size(); ++i) frame.y_plane[i] = int16_t(i % 300 - 20);
  std::vector<uint8_t> pixels(size_t(m.width) * m.height * 4);
  for (auto _ : state) {
    vidra::ConvertFrame(frame, pixels.data(), m.width * 4, m.width, m.height);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Decode)->ArgsProduct({{640, 1280}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseTransform)->ArgsProduct({{640, 1280}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionCompensation)->ArgsProduct({{640, 1280}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

// Raw yuv420p pictures and the bit rate, for the peer's stream.
void ExportPictures(const std::string& folder) {
  for (int width : {640, 1280}) {
    const Movie& m = MovieOf(width);
    const std::string stem =
        folder + "/" + std::to_string(m.width) + "x" + std::to_string(m.height);
    if (FILE* f = std::fopen((stem + ".yuv").c_str(), "wb")) {
      for (const auto& p : m.pictures) {
        std::fwrite(p.y.data(), 1, p.y.size(), f);
        std::fwrite(p.cb.data(), 1, p.cb.size(), f);
        std::fwrite(p.cr.data(), 1, p.cr.size(), f);
      }
      std::fclose(f);
    }
    if (FILE* f = std::fopen((stem + ".txt").c_str(), "w")) {
      std::fprintf(f, "%d %d %d %.0f\n", m.width, m.height, kFrames, m.mbit_per_second * 1e6);
      std::fclose(f);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* folder = std::getenv("PLAYHOST_MOVIE_BENCH_YUV")) {
    ExportPictures(folder);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
