// libFuzzer target for Corvelin's reading of a SOFA file: the bytes are the file. Any bytes
// must give a result without a crash; a refused file must say why; a measurement that is taken
// must hold what it promises (every array as long as its dimensions say, values finite,
// elevations on the sphere), and the set it plans must be one the panner's reader takes.

#include "HrtfFileLimits.h"
#include "SofaConvert.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    corvelin::Measurement m;
    std::string why;
    if (! corvelin::readMeasurementData (data, size, "fuzz.sofa", m, why))
    {
        if (why.empty())
            std::abort();
        return 0;
    }
    if (m.count() < 1 || m.length < 1 || m.elevations.size() != m.count()
        || m.responses.size() != m.count() * 2 * m.length)
        std::abort();
    if (m.sampleRate < HrtfFileLimits::minSampRate || m.sampleRate > HrtfFileLimits::maxSampRate)
        std::abort();
    for (size_t i = 0; i < m.count(); ++i)
        if (! std::isfinite (m.azimuths[i]) || ! (m.elevations[i] >= -90.0 && m.elevations[i] <= 90.0))
            std::abort();
    for (float v : m.responses)
        if (! std::isfinite (v))
            std::abort();

    corvelin::SetPlan plan;
    if (! corvelin::planSet (m, plan, why))
    {
        if (why.empty())
            std::abort();
        return 0;
    }
    if (plan.rings.empty() || (int) plan.rings.size() > HrtfFileLimits::maxNumElev || plan.taps < 1
        || plan.taps > HrtfFileLimits::maxBCoeff)
        std::abort();
    int64_t directions = 0;
    for (size_t r = 0; r < plan.rings.size(); ++r)
    {
        const corvelin::Ring& ring = plan.rings[r];
        if (ring.elevation < -90 || ring.elevation > 90 || ring.azimuths < 1 || ring.azimuths > HrtfFileLimits::maxAzims
            || (r > 0 && ring.elevation <= plan.rings[r - 1].elevation))
            std::abort();
        directions += ring.azimuths;
    }
    if ((int64_t) plan.picks.size() != directions || ! HrtfFileLimits::fitsTotal (directions, 2 * plan.taps))
        std::abort();
    for (size_t pick : plan.picks)
        if (pick >= m.count())
            std::abort();
    return 0;
}
