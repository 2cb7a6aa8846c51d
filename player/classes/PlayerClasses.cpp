#include "player/classes/PlayerClasses.h"

#include <mutex>

#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Date.h"
#include "player/app/LKTimer.h"
#include "player/classes/ImageClasses.h"
#include "player/classes/LKDate.h"
#include "player/classes/LKFileTools.h"
#include "player/classes/LKKeyedAnimation.h"

namespace lk {

namespace {

// The runtime faces of the tools: LKDate has class operations only, the zip
// tools are operations of the shared file manager object.
class DateClass : public Object {};

class FileManager : public Object {
public:
    static FileManager* defaultManager() {
        static Ref<FileManager> shared = lk::make<FileManager>();
        return shared.get();
    }
};

std::string softFormatDate(Date* date) {
    return date ? LKDate::softFormatDate(date->moment()) : std::string();
}

// The error out-parameter is never set.
bool zipItem(FileManager*, std::string source, std::string archive, void*) {
    return LKFileTools::zipItemAtPath(source, archive);
}

bool unzipItem(FileManager*, std::string archive, std::string destination, void*) {
    return LKFileTools::unzipItemAtPath(archive, destination);
}

bool createDirectory(FileManager*, std::string path) { return LKFileTools::createDirectoryIfNotExists(path); }

} // namespace

void registerPlayerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDef<DateClass>("LKDate")
            .classMethod("getTimeAsFloat", &LKDate::getTimeAsFloat)
            .classMethod("softFormatDate:", softFormatDate);
        ClassDef<FileManager>("NSFileManager")
            .factory({})
            .classMethod("defaultManager", &FileManager::defaultManager)
            .method("zipItemAtPath:toPath:error:", zipItem)
            .method("unzipItemAtPath:toDirectory:error:", unzipItem)
            .method("createDirectoryIfNotExists:", createDirectory);
        LKTimer::registerClass();
        LKKeyedAnimation::registerClass();
        registerImageClasses();
    });
}

} // namespace lk
