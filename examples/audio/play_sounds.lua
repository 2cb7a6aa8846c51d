-- Plays each sound file given on the command line through a sound player
-- node, one after the other, with a short pause between them.
-- Run: larkspin-lua examples/audio/play_sounds.lua a.ogg b.caf
local sg = scenegraph

-- There is no sleep in the engine's Lua: spin on the processor clock.
local function wait(seconds)
    local start = os.clock()
    while os.clock() - start < seconds do end
end

local function play(path)
    local sound = sg.sound.new(path)
    if not sound then
        print("cannot load " .. path)
        return
    end
    local player = sg.soundPlayerNode.new()
    player:setValueForPort(sound, player.sound, true)
    player:setValueForPort(true, player.trigger, true)
    player:compute()
    player:setValueForPort(false, player.trigger, true)
    -- The node notices the end of the sound in a compute; give up after 10 s.
    local start = os.time()
    while player:valueForPort(player.playing) == 1 and os.time() - start < 10 do
        wait(0.02)
        player:compute()
    end
    print("played " .. path)
end

function main(...)
    for i, path in ipairs({...}) do
        if i > 1 then wait(0.3) end
        play(path)
    end
end
