#pragma once

// The real program over a slow link to its X server, as over ssh -X or a VPN: the probe runs
// under scripts/with-xserver --delay MS, which puts tests/e2e/slow_link.py between the
// program and the server. The program is started on the link (DISPLAY); the probe watches
// and drives it on the server itself (KORVENEL_SERVER_DISPLAY) and reads the bytes that
// crossed the link from its control socket (KORVENEL_LINK_CONTROL).

#include <string>
#include <utility>
#include <vector>

namespace korvenel::bench {

// Measures, in this order, with figures named as below (times in milliseconds):
//   round_trip_ms            one XSync through the link, median of 51
//   race_ms, floor_ms        races from the click on Start to the last worker's end, and
//   race_floor_ratio         their floor: the most exchanges any of the three sorts makes on
//   exchanges                the race's data, read off the bubble sort's panel, times the
//   other_exchanges          round trip (medians of Races races); and the exchanges of the
//                            other two sorts together
//   close_idle_ms            a window-manager close until the process has ended: idle,
//   close_race_ms            mid-race, and mid-race right after motion_s seconds of pointer
//   close_motion_ms          motion over the window, a move every 5 ms (medians of Trials)
//   motion_s
//   uncover_{small,whole}_{up_bytes,down_bytes,ms}
//                            a cover over a small part of the window (or all of it) mapped
//                            and unmapped, idle: the bytes the program sent and was sent for
//                            the repaint, and the time until the area showed again
// Exits with a message when something cannot be measured.
std::vector<std::pair<std::string, double>> MeasureSlowLink(const std::string& Binary, int Races,
                                                            int Trials);

}  // namespace korvenel::bench
