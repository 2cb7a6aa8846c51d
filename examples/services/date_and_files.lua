-- The player's date and file tools, reached by name through luaObjc.
function main(folder)
  local LKDate = luaObjc.class("LKDate")
  local NSDate = luaObjc.class("NSDate")
  print("clock starts at " .. LKDate:getTimeAsFloat())
  print("90 seconds ago: " .. tostring(LKDate:softFormatDate_(NSDate:dateWithTimeIntervalSinceNow_(-90))))
  print("3 days ago: " .. tostring(LKDate:softFormatDate_(NSDate:dateWithTimeIntervalSinceNow_(-3 * 86400))))
  if folder then
    local files = luaObjc.class("NSFileManager"):defaultManager()
    files:createDirectoryIfNotExists_(folder .. "/made")
    print("created " .. folder .. "/made")
  end
end
