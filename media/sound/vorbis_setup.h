// A look at the setup headers of an Ogg Vorbis file before vorbisfile decodes a sample of it.
//
// libvorbis accepts some setups that it cannot decode: a residue whose stage book has no
// dimension divides by zero (residue 0) or decodes without end, a vector book with no values
// reads through a null table, a floor 0 book with no dimension never ends its loop, and a book
// whose codeword lengths make no whole prefix code fails the decoder's set-up, after which a seek
// decodes with books that were never built (a division by zero again). A damaged
// file must cost its sound, never the process, so such a file is refused at the open, on the
// static path and the streaming path alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decodeogg {

// False when any Vorbis stream in the Ogg data has a setup header that asks for one of the
// configurations above, or that ends before its residues are read, or when a Vorbis stream ends
// before its setup header (vorbisfile refuses such a file as well, but loses memory doing so) or
// starts again (a page with the start flag and its serial number) before its setup header.
// Streams of other codecs are left to vorbisfile.
bool IsVorbisSetupDecodable(const uint8_t* data, size_t size);

// Checks one setup header packet (type 5, "vorbis", codebooks, times, floors, residues).
bool IsVorbisSetupPacketDecodable(const uint8_t* packet, size_t size);

}  // namespace decodeogg
