#pragma once
// Constants of the RIFF WAVE and RF64 containers and the mapping between loudspeaker positions
// and the WAVE_FORMAT_EXTENSIBLE speaker mask.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vorlen::Format::Consts {

// A chunk identifier as the little-endian 32-bit integer that puts its four ASCII characters into
// the file in reading order.
constexpr std::int32_t FourCC(const char (&id)[5]) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 8 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(id[3])) << 24);
}

struct RIFFWave {
    // Opens a RIFF file of at most 4 GiB.
    static constexpr std::int32_t syncWord1 = FourCC("RIFF");
    // Opens an RF64 file, whose sizes live in the ds64 chunk.
    static constexpr std::int32_t syncWord1_64 = FourCC("RF64");
    // The RIFF form type of a WAVE file.
    static constexpr std::int32_t syncWord2 = FourCC("WAVE");
    // The format chunk (the fourth character is a space).
    static constexpr std::int32_t formatSync = FourCC("fmt ");
    // Filler that readers skip; also the room kept for a later ds64 chunk.
    static constexpr std::int32_t junkSync = FourCC("JUNK");
    // The RF64 chunk with the 64-bit RIFF, data and sample counts.
    static constexpr std::int32_t ds64Sync = FourCC("ds64");
    // Audio definition model XML.
    static constexpr std::int32_t axmlSync = FourCC("axml");
    // Channel assignment to the audio definition model.
    static constexpr std::int32_t chnaSync = FourCC("chna");
    // The sample data.
    static constexpr std::int32_t dataSync = FourCC("data");
    // Dolby metadata.
    static constexpr std::int32_t dbmdSync = FourCC("dbmd");

    // Speaker bits of the WAVE_FORMAT_EXTENSIBLE channel mask. Channels with a mask are stored in
    // ascending bit order.
    enum class WaveExtensibleChannel : std::int32_t {
        None = 0,
        FrontLeft = 0x1,
        FrontRight = 0x2,
        FrontCenter = 0x4,
        LowFrequencyEffects = 0x8,
        BackLeft = 0x10,
        BackRight = 0x20,
        FrontLeftCenter = 0x40,
        FrontRightCenter = 0x80,
        BackCenter = 0x100,
        SideLeft = 0x200,
        SideRight = 0x400,
        GodsVoice = 0x800,
        TopFrontLeft = 0x1000,
        TopFrontCenter = 0x2000,
        TopFrontRight = 0x4000,
        TopBackLeft = 0x8000,
        TopBackCenter = 0x10000,
        TopBackRight = 0x20000,
        Unknown = 0x40000,
    };

    // The speaker bit of each ReferenceChannel, indexed by its value; None where the mask has no
    // bit for the position.
    static const std::array<WaveExtensibleChannel, Channels::ReferenceChannelCount> extensibleChannelMapping;

    // The speaker mask of an ordered channel list, or -1 when a channel is Unknown (then no mask
    // is written at all). Throws DuplicateChannelException for a position given twice,
    // InvalidChannelException listing the positions without a speaker bit (a value that names no
    // position counts as one), and InvalidChannelOrderException when the bits do not ascend.
    static std::int32_t CreateChannelMask(const std::vector<Channels::ReferenceChannel>& channels);

    // The positions of a speaker mask in file order: one entry per set bit, lowest bit first.
    // Bits that name no speaker (above Unknown) give Unknown entries, so the list still has one
    // entry per channel the mask announces.
    static std::vector<Channels::ReferenceChannel> ParseChannelMask(std::int32_t mask);
};

} // namespace Vorlen::Format::Consts
