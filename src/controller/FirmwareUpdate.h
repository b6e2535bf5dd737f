#pragma once
// FirmwareUpdate: writes new firmware into one of our controllers on USB.
//
// It runs on its own thread "Inst", started with Start: it disconnects the
// machine-state holder, finds the controller's boot loader over USB, brings
// the controller into the boot loader, sends the firmware block by block,
// restarts the controller, checks that it comes back and reports the result
// through the completion callback on the message thread; the receiver owns
// the object afterwards and deletes it. Only one update exists at a time.
// Without a message manager no completion can be posted: the update then
// ends its registration itself and the next Start deletes the object.
//
// Blocks are 256 bytes, each filled with random bytes behind the section's
// data, checked with CRC-32 and enciphered with AES-256 (ECB) under a key
// made for the individual controller.
//
// The firmware images and the key material are not part of this code: they
// come from a FirmwareProvider installed by whoever carries them. Without
// one (or without images) the update ends before it touches any controller,
// with "No firmware image available!".
//
// The operator's confirmation goes through a question presenter that the
// user interface installs (run on the message thread); without one the
// update counts as cancelled. Progress goes to MainForm::SetProgress; every
// pause goes through sleepFunction, which tests replace.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DeviceLink;

// Target addresses of the four sections of a second-generation controller,
// in sending order; first-generation controllers receive section 0 only.
constexpr uint32_t FirmwareSectionAddress[4] = {0x1B060000u, 0x1A020000u, 0x1B000000u, 0x1B070000u};
constexpr size_t FirmwareSectionMax = 65535;
constexpr int FirmwareBlockSize = 256;

// Where images and keys come from.
class FirmwareProvider
{
public:
    virtual ~FirmwareProvider() = default;
    // The four sections (a first-generation controller receives section 0).
    // False when there is no image.
    virtual bool GetSections(std::vector<uint8_t> sections[4]) = 0;
    // The 32-byte key of one controller: keyIndex (0..15) selects a stored
    // key, combined with the 16 bytes the controller reported and its serial
    // number. generation is 1 or 2. False when there is no key.
    virtual bool MakeKey(int generation, int keyIndex, const uint8_t reported[16], int32_t serial,
                         uint8_t key[32]) = 0;
};

// Installs the provider (the caller keeps it); null: none, as built.
void FirmwareSetProvider(FirmwareProvider* provider);
FirmwareProvider* FirmwareGetProvider();

// CRC-32 of IEEE 802.3 (zlib's crc32).
uint32_t FirmwareCrc32(const uint8_t* data, size_t length);
// AES-256 in ECB mode over whole 16-byte pieces (length a multiple of 16).
void FirmwareEncipher(const uint8_t key[32], const uint8_t* in, uint8_t* out, size_t length);
void FirmwareDecipher(const uint8_t key[32], const uint8_t* in, uint8_t* out, size_t length);

class FirmwareUpdate : public juce::Thread
{
public:
    // Called on the message thread when the update has ended; the receiver
    // owns the object and deletes it.
    using Callback = void (*)(bool success, const std::string& message, FirmwareUpdate* update);
    // The operator's OK/Cancel question, run on the message thread: title,
    // text and the two button texts; true for OK.
    using QuestionPresenter = bool (*)(const std::string& title, const std::string& text, const std::string& ok,
                                       const std::string& cancel);

    // False while an update object exists; otherwise registers the callback
    // and the silent flag (0: the operator must confirm first), starts the
    // thread "Inst" and returns true.
    static bool Start(Callback callback, uint8_t silent);
    // True while an update object exists.
    static bool Exists();

    // The question presenter the user interface installs; null: none.
    static void SetQuestionPresenter(QuestionPresenter presenter);
    // Every pause of the update (milliseconds); tests replace it.
    static void (*sleepFunction)(int ms);

    // Unregisters the callback and waits for the thread.
    ~FirmwareUpdate() override;

    // The thread body: the whole update, ending with the completion call.
    void run() override;
    // The block writers: 0 on success, else a failure code. WriteV2 runs
    // with request and response time-outs of 100 ms and gives the link its
    // own back when it returns.
    int WriteV1(DeviceLink* link);
    int WriteV2(DeviceLink* link);

    // The result, once the thread has ended.
    bool GetSuccess() const { return success; }
    const std::string& GetMessage() const { return message; }

private:
    FirmwareUpdate();

    void Pause(int ms);
    void FillRandom(uint8_t* data, size_t length);
    uint8_t RandomByte();
    // Builds and sends one block request; returns the send code: 0, the
    // packet failure (1) or the transfer failure (2).
    int SendBlock(DeviceLink* link, int command, int sub, const uint8_t* data, int count, bool secondGeneration,
                  bool firstOfSection, bool lastOfSection, uint32_t address, uint32_t alreadySent, int section);
    // A request of random payload; 0, packet failure (1) or transfer failure (2).
    int SendRandom(DeviceLink* link, int command, int sub);
    bool AskOperator(const std::string& generation, int32_t serial);
    std::string Run();

    std::vector<uint8_t> sections[4];
    uint8_t key[32] = {};
    bool haveKey = false;
    juce::Random random;
    // Set by the thread as its last step (see the destructor).
    std::atomic<bool> finished{false};
    bool success = false;
    std::string message;
};
