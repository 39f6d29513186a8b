#pragma once
// The figures a fault test contributes to the README's Reliability section:
// each test counts the fault cases it ran, the runs in which it killed a
// save, the bytes that a fault destroyed (must stay 0) and the processes that
// crashed (must stay 0). The suite's main writes them per test to
// $DIDE_RELIABILITY_DIR/<test>.txt, which tools/reliability-report reads.

#include <cstddef>

namespace dide::fault {

void CountCase();
void CountKillRun();
void CountBytesLost(std::size_t bytes);
void CountCrash();

// Installs the listener that writes the figures; called by the suite's main.
void RecordFiguresOfEachTest();

}  // namespace dide::fault
