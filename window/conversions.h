// Text to number and number to text, as the window's fields convert them.
#pragma once
