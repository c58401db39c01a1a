/*
 * Allocation returns 0 without writing through its pointer; freeing does nothing.
 */
#include "platform/uart/uart_driver.h"

uint8_t alloc_upper_mem(uint32_t, uint16_t*) { return 0; }

void free_upper_mem(uint16_t, uint8_t) {}
