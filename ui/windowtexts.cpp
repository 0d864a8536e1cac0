#include "ui/windowtexts.h"

namespace tessarin::ui {

namespace {

constexpr std::size_t kMaxAddressLength = 255;

// The UTF-16 code units of the character whose UTF-8 sequence starts with lead: 2 for the four-byte
// sequences (beyond U+FFFF), 1 for any other.
std::size_t Utf16Units(unsigned char lead)
{
    return lead >= 0xF0 ? 2 : 1;
}

bool IsContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::string HomePageHost()
{
    return "tessarin.example.org";
}

std::string HomePageAddress(const std::string& caption)
{
    const std::string address = "http://" + caption;
    std::size_t units = 0;
    for (std::size_t at = 0; at < address.size(); ++at) {
        const auto byte = static_cast<unsigned char>(address[at]);
        if (IsContinuationByte(byte))
            continue;
        units += Utf16Units(byte);
        if (units > kMaxAddressLength)
            return address.substr(0, at);
    }
    return address;
}

std::string FailureText(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return kUnexpectedFailureText;
}

} // namespace tessarin::ui
