#pragma once
// How many requests the process has sent its X server on JUCE's connection
// (0 while there is none): the difference over a span of work is the number
// of requests that work made, each a round trip when it waits for a reply.
unsigned long XRequestsSent();
