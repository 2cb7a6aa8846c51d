-- sound.lua: sound effects and music.
--
-- Every effect gets a new sound player node: it is triggered once, computed
-- every frame so that it notices the end of its sound, and dropped when its
-- playing output reads 0. A node that has given back its source does not
-- play again, so nodes are never reused.

Sound = {
    players = {},    -- live sound player nodes
    started = 0,     -- effects started since launch
    musicPath = nil,
}

local SP = scenegraph.soundPlayerNode

-- x is where on the screen the sound comes from. Players are positioned
-- relative to the listener, a little left or right of it: far enough to
-- pan, near enough (the reference distance is 50) to stay loud.
-- The mix: the music, a steady tone, sits as loud as the short effects, and two
-- effects at once over the music stay below full scale.
Sound.effectsVolume = 0.5
Sound.musicVolume = 0.125

function Sound.play(name, x, volume)
    local sound = AssetManager:soundForName(name)
    if sound == nil then
        return nil
    end
    local centre = game and game.width / 2 or 240
    local node = SP.new()
    node:setValueForPort(sound, SP.sound, true)
    node:setValueForPort(((x or centre) - centre) * 0.2, SP.x, true)
    node:setValueForPort(0, SP.y, true)
    node:setValueForPort((volume or 1) * Sound.effectsVolume, SP.volume, true)
    node:setValueForPort(true, SP.trigger, true)
    node:compute()
    node:setValueForPort(false, SP.trigger, false)
    Sound.players[#Sound.players + 1] = node
    Sound.started = Sound.started + 1
    return node
end

-- Once a frame: lets finished players give back their sources and drops them.
function Sound.update()
    local players = Sound.players
    local kept = {}
    for _, node in ipairs(players) do
        node:compute()
        if node:valueForPort(SP.playing) ~= 0 then
            kept[#kept + 1] = node
        else
            SP.releaseSource(node)
        end
    end
    Sound.players = kept
end

function Sound.stopAll()
    for _, node in ipairs(Sound.players) do
        node:setValueForPort(true, SP.stop, true)
        node:compute()
        SP.releaseSource(node)
    end
    Sound.players = {}
end

local function music()
    return platformWrappers and platformWrappers.playMusic and platformWrappers
end

-- Starts the game project's music file, looping; resumes when it is paused.
function Sound.playMusic(name)
    local wrappers = music()
    if wrappers == nil then
        return
    end
    local path = AssetManager:pathFor("music", name)
    if Sound.musicPath == path and wrappers.isMusicPlaying() == 1 then
        return
    end
    Sound.musicPath = path
    wrappers.playMusic(path, 1)
    wrappers.setMusicVolume(Sound.musicVolume)
end

function Sound.pauseMusic()
    local wrappers = music()
    if wrappers then wrappers.pauseMusic() end
end

function Sound.resumeMusic()
    local wrappers = music()
    if wrappers and Sound.musicPath then wrappers.playMusic(nil, 1) end
end

function Sound.stopMusic()
    local wrappers = music()
    if wrappers then wrappers.stopMusic() end
    Sound.musicPath = nil
end

function Sound.setMusicVolume(volume)
    local wrappers = music()
    if wrappers then wrappers.setMusicVolume(volume) end
end
