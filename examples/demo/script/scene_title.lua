-- scene_title.lua: the title scene. Shows the game's name, the high score
-- from the saved values and "press space"; plays the music. Space, Return
-- or a click starts a game; Escape ends the application. In attract mode
-- the game starts by itself after a moment.

TitleScene = class(Scene)

function TitleScene:enter()
    Scene.enter(self)
    self.game.titleVisits = self.game.titleVisits + 1
    self:setText("highScore", Scores.high())
    Sound.playMusic(self.element.music or "music.ogg")
    Stats.titleVisit()
end

function TitleScene:update(dt)
    Scene.update(self, dt)
    if self.game:attractMode() and self.time > util.number(self.element.attractDelay, 2.5) then
        self:start()
    end
end

function TitleScene:start()
    self.game:setNeedsToChangeScene("play", false)
end

function TitleScene:keyDown(key)
    if key == "space" or key == "return" then
        self:start()
    elseif key == "esc" then
        callbacks.gameDidEnd()
    end
end

function TitleScene:mouseDown()
    self:start()
end

-- The saved high score, kept in the saved-values store under "highScore".
Scores = {}

function Scores.high()
    if database == nil then
        return 0
    end
    return tonumber(database.loadValueForKey("highScore")) or 0
end

-- Stores score when it beats the saved one; returns whether it did.
function Scores.submit(score)
    if database == nil then
        return false
    end
    local games = (tonumber(database.loadValueForKey("gamesPlayed")) or 0) + 1
    database.storeValueForKey(games, "gamesPlayed")
    database.storeValueForKey(score, "lastScore")
    local stored = database.loadValueForKey("highScore")
    if stored == nil or score > (tonumber(stored) or 0) then
        database.storeValueForKey(score, "highScore")
        return true
    end
    return false
end
