-- Reaches a host class by name: larkspin-lua calls main once luaObjc is open.
function main()
    print(luaObjc.class("NSString"):stringWithUTF8String_("héllo"))
end
