#pragma once

// The exit procedure hooked by the boot screen: terminates the voice driver when sound was on
// and prints the title, the release and the contact address.
void Farewell();
