// Starts and stops the PostgreSQL cluster that a test run shares, so that it is set up once
// per run and not once per test:
//   coin_server_pg_cluster start|stop STATE_FILE

#include <cstdio>
#include <cstring>

#include "tests/coin-server/PgCluster.h"

using coin::testing::PgCluster;

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: coin_server_pg_cluster start|stop STATE_FILE\n");
    return 2;
  }
  const std::string stateFile = argv[2];
  // A cluster left behind by an interrupted run goes first.
  PgCluster::stopDescribed(stateFile);
  if (std::strcmp(argv[1], "stop") == 0) return 0;

  PgCluster::Status status;
  std::string why;
  auto cluster = PgCluster::start(status, why);
  PgCluster::saveState(stateFile, cluster.get(), status, why);
  if (!cluster) {
    // The tests on PostgreSQL skip (binaries absent) or fail with this reason; the rest run.
    std::printf("%s: %s\n",
                status == PgCluster::Status::kAbsent ? "PostgreSQL tests skip" : "no cluster",
                why.c_str());
    return 0;
  }
  std::printf("PostgreSQL test cluster running in %s\n", cluster->folder().c_str());
  cluster->keepRunning();
  return 0;
}
