// The node's serial line: the line back end behind the configured port and
// the choice between the FOSSIL service and the internal UART driver.
#pragma once

// Gives the configured port its line (VLNRCOMn, else VLNR_LINE, else the
// default telnet line) and opens it through the FOSSIL layer, falling back
// to the internal UART driver. 0 open; -1 the port could not be opened.
int open_node_line();
// Removes the internal driver when it was installed.
void remove_node_driver();
