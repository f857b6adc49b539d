#pragma once
// miniDSP biquad files: the "biquad1, b0=..., b1=..., ..., a2=..." coefficient text that the
// miniDSP plug-ins import into their custom-biquad (advanced PEQ) blocks, a fixed number of
// slots per file. The 2x4 and 2x4 HD split each channel's slots over the input and output PEQ
// blocks (two files per channel); the Lite variants and the DDRC-88A use one block (one file per
// channel). The processors run at 96 kHz (the DDRC-88A at 48 kHz) and the coefficients are
// designed for that rate. Feedback coefficients are written negated, as the plug-ins expect, and
// every coefficient with all the digits of its single-precision value.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

namespace Vorlen::Format::FilterSet {

class MiniDSP2x4FilterSet : public IIRFilterSet {
public:
    // At the processor's 96 kHz.
    explicit MiniDSP2x4FilterSet(int channels);
    explicit MiniDSP2x4FilterSet(const std::vector<Channels::ReferenceChannel>& channels);
    MiniDSP2x4FilterSet(int channels, int sampleRate);
    MiniDSP2x4FilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    int Bands() const override { return 10; }
    double MinGain() const override { return -100; }
    double MaxGain() const override { return 20; }
    double GainPrecision() const override { return 0.01; }
    bool WritesCoefficients() const override { return true; }

    // The text of one biquad file of (to - from) slots: filters from..min(count, to) - 1, six lines
    // each, the rest of the slots as empty lines.
    static std::string FiltersText(const BiquadFilterList& filters, int from, int to);
    void SaveFilters(const BiquadFilterList& filters, int from, int to, const std::filesystem::path& path,
                     ExportSink& sink) const;

    static constexpr int processorSampleRate = 96000;

protected:
    // Root file, then "<base> <label> input.txt" with the first half of the slots and
    // "<base> <label> output.txt" with the second half per channel.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

// The 2x4 HD: 10 slots in each of the input and output blocks.
class MiniDSP2x4HDFilterSet : public MiniDSP2x4FilterSet {
public:
    explicit MiniDSP2x4HDFilterSet(int channels);
    explicit MiniDSP2x4HDFilterSet(const std::vector<Channels::ReferenceChannel>& channels);

    int Bands() const override { return 20; }
};

// The 2x4 with one 5-slot block per channel: one file "<base> <label>.txt".
class MiniDSP2x4FilterSetLite : public MiniDSP2x4FilterSet {
public:
    explicit MiniDSP2x4FilterSetLite(int channels);
    explicit MiniDSP2x4FilterSetLite(const std::vector<Channels::ReferenceChannel>& channels);
    MiniDSP2x4FilterSetLite(int channels, int sampleRate);
    MiniDSP2x4FilterSetLite(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    int Bands() const override { return 5; }

protected:
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

// The 2x4 HD with one 10-slot block per channel.
class MiniDSP2x4HDFilterSetLite : public MiniDSP2x4FilterSetLite {
public:
    explicit MiniDSP2x4HDFilterSetLite(int channels);
    explicit MiniDSP2x4HDFilterSetLite(const std::vector<Channels::ReferenceChannel>& channels);
    MiniDSP2x4HDFilterSetLite(int channels, int sampleRate);
    MiniDSP2x4HDFilterSetLite(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    int Bands() const override { return 10; }
};

// The DDRC-88A: the HD Lite layout at 48 kHz.
class MiniDSPDDRC88AFilterSet : public MiniDSP2x4HDFilterSetLite {
public:
    explicit MiniDSPDDRC88AFilterSet(int channels);
    explicit MiniDSPDDRC88AFilterSet(const std::vector<Channels::ReferenceChannel>& channels);

    static constexpr int processorSampleRate = 48000;
};

} // namespace Vorlen::Format::FilterSet
