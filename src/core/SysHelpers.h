#pragma once
// Small system helpers: a seeded random integer, thin UDP socket wrappers, a
// console print at a cursor position, a file-length probe and a line-by-line
// comparison of two text files.

#include <netinet/in.h>

// rand(); the first call seeds the generator once with the current time.
int RandomInt();

// UDP over IPv4. The results are those of the system calls (-1 on failure,
// with errno set).
int UdpOpen();
int UdpClose(int sock);
// Binds to the port (host byte order) on every local address.
int UdpBind(int sock, int port);
// recvfrom: stores the sender in *from when from is not null.
int UdpReceive(int sock, sockaddr_in* from, void* buffer, int size);
// sendto the address.
int UdpSend(int sock, const sockaddr_in* to, const void* data, int length);
// The socket layer needs no process-wide set-up or tear-down here; these two
// do nothing and return 0.
int UdpStartup();
int UdpCleanup();

// Moves the terminal cursor to (row, column) with ESC [ row ; column H, prints
// the formatted text to standard output and flushes it.
void LogAt(int row, int column, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Reads the file to its end (mode "rb" when byteMode, else "r") in blocks of
// 65536 bytes and stores the number of bytes read in *length. Returns 0, or -1
// when the buffer cannot be allocated, the file cannot be opened, a read fails
// or the total would pass the int range (*length is then 0 or the count so far).
int GetFileLength(const char* path, int* length, bool byteMode);

// Compares two text files line by line (lines of more than 259 characters
// count as several lines). 0 when equal; otherwise the 1-based number of the
// first line that differs or exists in only one of them; -1 when either file
// cannot be opened.
int CompareTextFiles(const char* pathA, const char* pathB);
