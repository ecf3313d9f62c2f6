// make_seeds FOLDER: writes valid input for each fuzzer into FOLDER/<fuzzer>.

#include "fuzz/Session.h"
#include "records/Forms.h"
#include "records/Registration.h"
#include "records/TypeRegistry.h"
#include "standin/Samples.h"
#include "utils/Compression.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The counter runs on across folders, so no two seeds of a run share a name. A second run into the
// same root replaces its seeds.
void writeSeed(const fs::path& folder, std::string_view bytes) {
    static int count = 0;
    fs::create_directories(folder);
    std::ofstream(folder / ("seed-" + std::to_string(++count)), std::ios::binary) << bytes;
}

void writeCompressed(const fs::path& folder, std::string_view plain, auto compress) {
    std::vector<char> packed;
    compress(plain, packed, 0);
    writeSeed(folder, {packed.data(), packed.size()});
}

} // namespace

int main(int argc, char** argv) {
    using namespace pqservice;
    const fs::path root = argc > 1 ? argv[1] : ".";
    registerAllTypes();

    // This byte is the scene's index, and 'd' is 100, which cuts the traffic at 100/255: 1000
    // bytes are split after 392.
    char index = 0;
    for (const fuzz::Scene& scene : fuzz::scenes()) {
        writeSeed(root / "stream", std::string{index++, 'd'} + scene.traffic);
        writeCompressed(root / "zlib", scene.traffic, utils::compressPacketZlib);
        writeCompressed(root / "lzma", scene.traffic, utils::compressPacketLzma);
    }

    // The default seed is fixed, so the records come out alike from run to run while the order of
    // types stays the same.
    std::minstd_rand random;
    for (const auto& [typeId, type] : TypeRegistry::instance().typeInfos()) {
        for (const Form form : {Form::ByName, Form::Compact}) {
            bson::BSONObjBuilder document;
            appendTypeAndFields(form, *standin::filledRecord(typeId, random), document);
            writeSeed(root / "record", document.done().bytes());
        }
    }

    writeSeed(root / "config", "[client1]\ntagTemplate = Name.*\naddress = 127.0.0.1:1\nproxyType=3 # SOCKS5\r\n"
                               "[server1]\ntag = a\n[threadPools]\nwork = 2\n");
    // The copy relies on the seed written just before to have created the folder. Without the
    // overwrite option a second run would throw here, as the file already exists.
    fs::copy_file(KV_SOURCE_DIR "/config/traderApi.ini", root / "config/sample", fs::copy_options::overwrite_existing);
}
