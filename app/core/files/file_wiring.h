#pragma once

#include "app/core/files/file_service.h"

namespace tovik {

class AccountSession;

// The file service settings of a production graph: file hosts trusted as the gateways are, and
// the private temporary root owned by the program and holding the account's staging copies.
// A temporary root that is refused leaves the staging copies in the account's uploads folder.
FileServiceSettings fileServiceSettingsFor(AccountSession& graph);

// Creates the file service of a graph that was just bound, gives it to the graph's services and
// plugs it into the start-up reading (the URL cache, the upload sweep), the release of the graph
// (transfers dropped) and its logout (temporary files wiped). The boot sweep of the file cache is
// scheduled at once.
FileService& wireFileService(AccountSession& graph, FileServiceSettings settings);

} // namespace tovik
