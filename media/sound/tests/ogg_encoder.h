// Ogg Vorbis files made in the tests (and by the demo's sound tool) with libvorbisenc, and the
// plain vorbisfile decode that the sound data's output is compared with.
#pragma once

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace oggtest {

// One logical stream of `frames` frames, sample (frame, channel) given by `sample` (-1..1).
template <class Sample>
std::vector<uint8_t> EncodeFrames(int channels, long rate, long frames, Sample sample,
                                  int serial = 1) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_page og;
  ogg_packet op, comments, codebooks;
  auto write_page = [&]() {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  vorbis_analysis_headerout(&vd, &vc, &op, &comments, &codebooks);
  ogg_stream_packetin(&os, &op);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og) != 0) write_page();
  long done = 0;
  bool eos = false;
  while (!eos) {
    const long n = std::min<long>(1024, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (long i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][i] = float(sample(done + i, c));
        }
      }
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          write_page();
          if (ogg_page_eos(&og) != 0) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// One logical stream of `frames` frames: a sine tone per channel (channel c at hz * (c + 1)).
inline std::vector<uint8_t> EncodeTone(int channels, long rate, long frames, double hz,
                                       int serial = 1) {
  return EncodeFrames(
      channels, rate, frames,
      [&](long frame, int c) {
        return 0.5 * std::sin(2 * M_PI * hz * (c + 1) * double(frame) / rate);
      },
      serial);
}

// A plain memory source for vorbisfile, written here apart from the engine's own.
struct PlainSource {
  const std::vector<uint8_t>* file;
  size_t at = 0;
  static size_t Read(void* dst, size_t size, size_t count, void* self) {
    auto* s = static_cast<PlainSource*>(self);
    const size_t want = size * count;
    const size_t left = s->at < s->file->size() ? s->file->size() - s->at : 0;
    const size_t n = std::min(want, left);
    std::memcpy(dst, s->file->data() + s->at, n);
    s->at += n;
    return size == 0 ? 0 : n / size;
  }
  static int Seek(void* self, ogg_int64_t offset, int whence) {
    auto* s = static_cast<PlainSource*>(self);
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? (long long)s->at
                                                : (long long)s->file->size();
    const long long to = base + offset;
    if (to < 0) return -1;  // past the end is allowed, as with a file
    s->at = size_t(to);
    return 0;
  }
  static long Tell(void* self) { return long(static_cast<PlainSource*>(self)->at); }
};

// Everything a plain ov_read loop decodes from the file (16-bit signed little-endian).
inline std::vector<uint8_t> DecodePlain(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> pcm;
  PlainSource source{&file};
  OggVorbis_File vf;
  const ov_callbacks callbacks{PlainSource::Read, PlainSource::Seek, nullptr, PlainSource::Tell};
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return pcm;
  char buffer[4096];
  int section = 0;
  long got;
  while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
    pcm.insert(pcm.end(), buffer, buffer + got);
  }
  ov_clear(&vf);
  return pcm;
}

// Channels x total samples x 2, as vorbisfile announces the length.
inline uint64_t AnnouncedBytes(const std::vector<uint8_t>& file) {
  PlainSource source{&file};
  OggVorbis_File vf;
  const ov_callbacks callbacks{PlainSource::Read, PlainSource::Seek, nullptr, PlainSource::Tell};
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return 0;
  const uint64_t bytes = uint64_t(ov_info(&vf, -1)->channels) * uint64_t(ov_pcm_total(&vf, -1)) * 2;
  ov_clear(&vf);
  return bytes;
}

}  // namespace oggtest
