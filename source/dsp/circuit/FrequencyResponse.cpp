// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "FrequencyResponse.h"

#include "dsp/PinkNoiseLoudness.h"

#include <array>
#include <cmath>
#include <numbers>

namespace hesko::dsp::circuit
{

std::complex<double> frequencyResponse(const RealtimeLinearCircuit& circuit, double frequency) noexcept
{
    using Complex = std::complex<double>;
    constexpr std::size_t capacity = RealtimeLinearCircuit::maxStates;
    if (!circuit.isCompiled() || circuit.getInputNode() == 0 || circuit.getOutputNode() == 0)
        return {};

    const std::size_t n = circuit.getReactiveCount();
    // z lies on the unit circle at the normalized angle; for example, f = fs/4 gives z = j, and f
    // = 0 gives z = 1.
    const Complex z = std::polar(1.0, 2.0 * std::numbers::pi * frequency / circuit.getSampleRate());

    // Solve (zI - A) x = B by Gaussian elimination with partial pivoting.
    std::array<std::array<Complex, capacity>, capacity> m{};
    std::array<Complex, capacity> x{};
    // Fills only the top-left n by n corner: m becomes zI - A and x starts as B, overwritten in
    // place by the solution.
    for (std::size_t i = 0; i < n; ++i)
    {
        for (std::size_t j = 0; j < n; ++j)
            m[i][j] = -circuit.getStateMatrix(i, j);
        m[i][i] += z;
        x[i] = circuit.getInputVector(i);
    }
    for (std::size_t col = 0; col < n; ++col)
    {
        // Partial pivoting takes the row with the largest magnitude in this column, which limits
        // rounding growth; the row swap must move x with it.
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        std::swap(m[col], m[pivot]);
        std::swap(x[col], x[pivot]);
        for (std::size_t r = col + 1; r < n; ++r)
        {
            const Complex factor = m[r][col] / m[col][col];
            for (std::size_t c = col; c < n; ++c)
                m[r][c] -= factor * m[col][c];
            x[r] -= factor * x[col];
        }
    }
    // Back substitution from the last row up; "r-- > 0" counts down to 0 without wrapping the
    // unsigned index.
    for (std::size_t r = n; r-- > 0;)
    {
        for (std::size_t c = r + 1; c < n; ++c)
            x[r] -= m[r][c] * x[c];
        x[r] /= m[r][r];
    }

    // H = D + C x.
    Complex h = circuit.getDirectGain();
    for (std::size_t i = 0; i < n; ++i)
        h += circuit.getOutputVector(i) * x[i];
    return h;
}

double pinkNoiseLoudnessChangeDb(const RealtimeLinearCircuit& circuit)
{
    // Only the magnitude is passed on, so the phase is dropped.
    return PinkNoiseLoudness::changeDb([&circuit](double f)
                                       { return std::abs(frequencyResponse(circuit, f)); });
}

} // namespace hesko::dsp::circuit
