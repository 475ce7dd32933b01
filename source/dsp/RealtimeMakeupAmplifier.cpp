// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "RealtimeMakeupAmplifier.h"
#include "dsp/Realtime.h"

#include <algorithm>
#include <numbers>
#include <tuple>
#include <utility>

namespace hesko::dsp
{
namespace
{
using makeup_detail::LanePair;

double clamped(double value, double low, double high) noexcept
{
    // NaN falls to the lower bound, like every other out-of-range request.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Fused multiply-add where the processor has it (nearly every x86-64 one since 2013): the Newton
// loop is a chain of multiply-adds, and fusing them shortens it by a third. The same results to
// rounding; the choice is made once, when the library loads.
#if defined(__GNUC__) && defined(__x86_64__)
#define HESKO_FUSED_KERNEL 1
const bool fusedMultiplyAdd = (__builtin_cpu_init(), __builtin_cpu_supports("fma") != 0);
#else
#define HESKO_FUSED_KERNEL 0
const bool fusedMultiplyAdd = false;
#endif

double onePoleLowPass(double corner, double fs) noexcept
{
    return 1.0 - std::exp(-2.0 * std::numbers::pi * corner / fs);
}

// Field by field: both channels' values side by side in one register, and back.
template <template <typename> class Fields>
Fields<LanePair> gather(Fields<double> left, Fields<double> right) noexcept HESKO_NONBLOCKING
{
    Fields<LanePair> pair;
    [&]<std::size_t... i>(std::index_sequence<i...>)
    {
        ((std::get<i>(pair.fields()) = LanePair{std::get<i>(left.fields()), std::get<i>(right.fields())}),
         ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(pair.fields())>>());
    return pair;
}

template <template <typename> class Fields>
void scatter(Fields<LanePair> pair, Fields<double>& left, Fields<double>& right) noexcept HESKO_NONBLOCKING
{
    [&]<std::size_t... i>(std::index_sequence<i...>)
    {
        ((std::get<i>(left.fields()) = std::get<i>(pair.fields())[0],
          std::get<i>(right.fields()) = std::get<i>(pair.fields())[1]),
         ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(pair.fields())>>());
}
} // namespace

void RealtimeMakeupAmplifier::prepare(double sampleRate) noexcept
{
    const double fs = sampleRate >= 1.0 ? sampleRate : 1.0;
    const double dt = 1.0 / fs;
    constexpr double twoHertz = 0.07957747154594767;  // 1 / (2 pi 2)
    constexpr double fiveHertz = 0.03183098861837907; // 1 / (2 pi 5)
    coefficients.inputHighPass = twoHertz / (twoHertz + dt);
    coefficients.inputLowPass = onePoleLowPass(110000.0, fs);
    coefficients.interstageHighPass = coefficients.inputHighPass;
    coefficients.interstageLowPass = onePoleLowPass(150000.0, fs);
    coefficients.saturationLowPass = onePoleLowPass(90.0, fs);
    coefficients.outputLowPass = onePoleLowPass(85000.0, fs);
    coefficients.outputHighPass = fiveHertz / (fiveHertz + dt);
    // The table's series hold only while the saturation low-pass moves slowly against the sample: from
    // about 81 kHz up, every rate the plug-in runs the stage at but Standard's below a 20 kHz host.
    tabled = coefficients.saturationLowPass <= makeup_detail::tabledSaturationStep;
    prepareTransfer();
    reset();
}

void RealtimeMakeupAmplifier::reset() noexcept
{
    signal = {};
    signal.lossCubic = -3.0 * saturationAmount(); // the loss's third derivative at rest
    noiseState = noiseSeed;
    heldDrive = 0.0;
}

double RealtimeMakeupAmplifier::takeDriveDb() noexcept HESKO_NONBLOCKING
{
    const double drive = heldDrive;
    heldDrive = 0.0;
    return 10.0 * std::log10(1.0 + drive);
}

void RealtimeMakeupAmplifier::setNoiseSeed(std::uint32_t seed) noexcept HESKO_NONBLOCKING
{
    // A xorshift state of 0 would stay 0 for ever.
    noiseSeed = seed == 0 ? defaultNoiseSeed : seed;
    noiseState = noiseSeed;
}

void RealtimeMakeupAmplifier::setNoiseCalibrationGain(double gain) noexcept
{
    noiseCalibrationGain = clamped(gain, 0.0, 8.0);
}

void RealtimeMakeupAmplifier::setInputSourceImpedance(double ohms) noexcept
{
    inputSourceImpedance = clamped(ohms, 1.0, 100000.0);
}

void RealtimeMakeupAmplifier::setOutputLoadImpedance(double ohms) noexcept
{
    outputLoadImpedance = clamped(ohms, 75.0, 100000.0);
    rootSaturation = std::sqrt(saturationAmount());
    prepareTransfer();
}

void RealtimeMakeupAmplifier::prepareTransfer() noexcept
{
    transfer.prepare(7.0 * loadGain() * coefficients.outputLowPass);
}

namespace
{
// One stretch of frames of the stereo pair through the stage.
template <makeup_detail::Solve solve>
HESKO_KERNEL_INLINE void stereoKernel(makeup_detail::SignalState<LanePair>& state,
                                      const makeup_detail::Coefficients<LanePair>& coefficients,
                                      const makeup_detail::TableLanes& tables, LanePair source,
                                      LanePair saturation, LanePair load, const LanePair* noise,
                                      double* leftSamples, double* rightSamples,
                                      std::size_t frames) noexcept HESKO_NONBLOCKING
{
    // A local copy: the samples are doubles too, and the compiler would otherwise store and reload the
    // state around every write of a sample.
    auto local = state;
    const auto c = coefficients;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const LanePair x{leftSamples[i], rightSamples[i]};
        LanePair z;
        if constexpr (solve == makeup_detail::Solve::literal)
            z = makeup_detail::advanceLiteral<LanePair>(local, c, x, source, saturation, load, noise[i]);
        else if constexpr (solve == makeup_detail::Solve::newton)
            z = makeup_detail::advance<LanePair>(local, c, x, source, saturation, load, noise[i]);
        else
            z = makeup_detail::advanceTabled(local, c, tables, x, source, saturation, load, noise[i]);
        leftSamples[i] = z[0];
        rightSamples[i] = z[1];
    }
    state = local;
}

#if HESKO_FUSED_KERNEL
[[gnu::target("fma")]] void stereoKernelFused(makeup_detail::SignalState<LanePair>& state,
                                              const makeup_detail::Coefficients<LanePair>& coefficients,
                                              const makeup_detail::TableLanes& tables, LanePair source,
                                              LanePair saturation, LanePair load, const LanePair* noise,
                                              double* leftSamples, double* rightSamples,
                                              std::size_t frames) noexcept HESKO_NONBLOCKING
{
    stereoKernel<makeup_detail::Solve::tabled>(state, coefficients, tables, source, saturation, load, noise,
                                               leftSamples, rightSamples, frames);
}

#else
void stereoKernelFused(makeup_detail::SignalState<LanePair>& state,
                       const makeup_detail::Coefficients<LanePair>& coefficients,
                       const makeup_detail::TableLanes& tables, LanePair source, LanePair saturation,
                       LanePair load, const LanePair* noise, double* leftSamples, double* rightSamples,
                       std::size_t frames) noexcept HESKO_NONBLOCKING
{
    stereoKernel<makeup_detail::Solve::tabled>(state, coefficients, tables, source, saturation, load, noise,
                                               leftSamples, rightSamples, frames);
}
#endif
} // namespace

double RealtimeMakeupAmplifier::processSample(double input) noexcept HESKO_NONBLOCKING
{
    // One channel runs in the first lane of the two-lane kernel (the second lane mirrors it and is
    // dropped), so that mono and stereo give the same results bit for bit whichever kernel runs.
    auto state = gather(signal, signal);
    const auto c = gather(coefficients, coefficients);
    const LanePair noise{nextNoise(), 0.0};
    const LanePair source{sourceFactor(), sourceFactor()};
    const LanePair root{rootSaturation, rootSaturation};
    const LanePair load{loadGain(), loadGain()};
    double left = input, right = input;
    const makeup_detail::TableLanes tables{&transfer, &transfer};
    if (!tabled)
        stereoKernel<makeup_detail::Solve::newton>(state, c, tables, source, root, load, &noise, &left,
                                                   &right, 1);
    else if (fusedMultiplyAdd)
        stereoKernelFused(state, c, tables, source, root, load, &noise, &left, &right, 1);
    else
        stereoKernel<makeup_detail::Solve::tabled>(state, c, tables, source, root, load, &noise, &left,
                                                   &right, 1);
    auto unused = signal;
    scatter(state, signal, unused);
    noteDrive(signal.saturationLowPass);
    return left;
}

std::pair<double, double> RealtimeMakeupAmplifier::processStereoSample(RealtimeMakeupAmplifier& left,
                                                                       RealtimeMakeupAmplifier& right,
                                                                       double l,
                                                                       double r) noexcept HESKO_NONBLOCKING
{
    processStereoBlock(left, right, &l, &r, 1);
    return {l, r};
}

void RealtimeMakeupAmplifier::processStereoBlock(RealtimeMakeupAmplifier& left,
                                                 RealtimeMakeupAmplifier& right, double* leftSamples,
                                                 double* rightSamples,
                                                 std::size_t count) noexcept HESKO_NONBLOCKING
{
    if (!left.tabled || !right.tabled)
    {
        processStereo<makeup_detail::Solve::newton>(left, right, leftSamples, rightSamples, count);
        return;
    }
#if HESKO_FUSED_KERNEL
    if (fusedMultiplyAdd)
    {
        processStereo<makeup_detail::Solve::tabled, true>(left, right, leftSamples, rightSamples, count);
        return;
    }
#endif
    processStereo<makeup_detail::Solve::tabled>(left, right, leftSamples, rightSamples, count);
}

void RealtimeMakeupAmplifier::processStereoBlockLiteral(RealtimeMakeupAmplifier& left,
                                                        RealtimeMakeupAmplifier& right, double* leftSamples,
                                                        double* rightSamples,
                                                        std::size_t count) noexcept HESKO_NONBLOCKING
{
    processStereo<makeup_detail::Solve::literal>(left, right, leftSamples, rightSamples, count);
}

void RealtimeMakeupAmplifier::processStereoBlockNewton(RealtimeMakeupAmplifier& left,
                                                       RealtimeMakeupAmplifier& right, double* leftSamples,
                                                       double* rightSamples,
                                                       std::size_t count) noexcept HESKO_NONBLOCKING
{
    processStereo<makeup_detail::Solve::newton>(left, right, leftSamples, rightSamples, count);
}

template <makeup_detail::Solve solve, bool fused>
void RealtimeMakeupAmplifier::processStereo(RealtimeMakeupAmplifier& left, RealtimeMakeupAmplifier& right,
                                            double* leftSamples, double* rightSamples,
                                            std::size_t count) noexcept HESKO_NONBLOCKING
{
    auto state = gather(left.signal, right.signal);
    const auto coefficients = gather(left.coefficients, right.coefficients);
    const LanePair source{left.sourceFactor(), right.sourceFactor()};
    constexpr bool literal = solve == makeup_detail::Solve::literal;
    const LanePair saturation = literal ? LanePair{left.saturationAmount(), right.saturationAmount()}
                                        : LanePair{left.rootSaturation, right.rootSaturation};
    const LanePair load{left.loadGain(), right.loadGain()};
    // The noise does not depend on the signal: drawn ahead a few dozen frames at a time, and not at all
    // while it is off in both channels.
    const bool noisy = left.analogNoiseEnabled || right.analogNoiseEnabled;
    const makeup_detail::TableLanes tables{&left.transfer, &right.transfer};
    constexpr std::size_t chunk = 64;
    LanePair noise[chunk];
    for (std::size_t start = 0; start < count; start += chunk)
    {
        const auto frames = std::min(chunk, count - start);
        for (std::size_t i = 0; i < frames; ++i)
            noise[i] = noisy ? LanePair{left.nextNoise(), right.nextNoise()} : LanePair{};
        if constexpr (fused)
            stereoKernelFused(state, coefficients, tables, source, saturation, load, noise,
                              leftSamples + start, rightSamples + start, frames);
        else
            stereoKernel<solve>(state, coefficients, tables, source, saturation, load, noise,
                                leftSamples + start, rightSamples + start, frames);
        // Once a chunk is enough: the saturation low-pass moves slowly against 64 frames.
        left.noteDrive(state.saturationLowPass[0]);
        right.noteDrive(state.saturationLowPass[1]);
    }
    scatter(state, left.signal, right.signal);
}

} // namespace hesko::dsp
