#pragma once

#include "native/vexo_core/audio/resampler.h"

#include <memory>

namespace orvane {

// The resampler on libswresample for `spec`, null when that format cannot be converted. Its code
// is in the sound module (sound_module.h) with the rest of what only sound needs.
std::unique_ptr<audio::Resampler> makeSwrResampler(const audio::SampleSpec& spec);

} // namespace orvane

// Makes the resampler for `spec` into `resampler`; defined where that code is linked.
extern "C" void orvane_make_resampler(const orvane::audio::SampleSpec* spec,
                                      std::unique_ptr<orvane::audio::Resampler>* resampler);
