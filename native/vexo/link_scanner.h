#pragma once

#include "native/vexo/link_candidate.h"

#include <QStringView>

#include <vector>

namespace orvane {

// Every link of each kind in `text`, kind by kind, overlapping ones included; trailing sentence
// punctuation and closing brackets that close something outside a link are left out of it.
std::vector<LinkCandidate> findLinkCandidates(QStringView text);

} // namespace orvane
