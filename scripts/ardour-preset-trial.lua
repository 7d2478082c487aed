-- Run by scripts/ardour-trial.sh with SORRELIN_TRIAL_LUA=scripts/ardour-preset-trial.lua inside ardour7-lua: lists
-- the factory presets Ardour offers, picks six of them through Ardour's own preset interface while the transport
-- rolls, and prints what Ardour's controls (knobs, automation lanes, the session file) then hold for the drives,
-- the band and the Out Gain. Ardour keeps an LV2's controls on its own side, so only the VST3's follow a preset.
-- For the VST3, the session is saved in the same step as each pick, with no wait, and again once Ardour's controls
-- have had time to follow: each save is checked against the preset's file (every control Ardour stores, as its
-- automation control and as the plug-in's port value), for Ardour's "modified" mark on the preset, and for the
-- plug-in's own state in it (the preset it names and every parameter value it holds).
local fmt = arg[1] or "VST3"
local work = arg[2] or "/tmp"
local ptype = (fmt == "LV2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "engine does not start")
local sessionDir = work .. "/presets-" .. fmt
local s = create_session (sessionDir, "trial", 48000)
local tl = s:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local t = tl:front ()
local p = ARDOUR.LuaAPI.new_plugin (s, "Sorrelin", ptype, "")
assert (not p:isnil (), "no plug-in")
assert (t:add_processor_by_index (p, 0, nil, true) == 0)
local pi = p:to_insert ()
local plug = pi:plugin (0)

local all = { "/Bass/Clean Lows Grit Top", "/Bass/Round Warmth", "/Creative/Synced Wah Drive", "/Creative/Ducked Drive",
	"/Creative/Tremolo Fuzz", "/Drums/Crushed Room", "/Drums/Punchy Kit", "/Vocals/Silky Presence", "/Vocals/Radio Voice",
	"/Mix Bus/Gentle Glue", "/Mix Bus/Analog Sheen" }
local found = {}
local byName = {}
local pathOf = {}
for _, full in ipairs (all) do
	local name = string.match (full, "[^/]+$")
	pathOf[name] = string.sub (full, 2)
	for _, label in ipairs ({ full, name, string.sub (full, 2) }) do
		local pr = plug:preset_by_label (label)
		if pr ~= nil and not byName[name] then byName[name] = pr; found[#found + 1] = label .. " <" .. pr.uri .. ">" end
	end
end
print (string.format ("%s: %d of %d factory presets offered: %s", fmt, #found, #all, table.concat (found, " | ")))

local function readFile (path)
	local f = io.open (path, "r")
	if f == nil then return nil end
	local text = f:read ("a")
	f:close ()
	return text
end

-- Each parameter's range, by name, from the LV2 bundle's description: the VST3 hands Ardour every value
-- normalised linearly over that range.
local ranges = {}
do
	local ttl = readFile (work .. "/home/.lv2/Sorrelin.lv2/dsp.ttl") or ""
	for label, body in string.gmatch (ttl, 'rdfs:label "([^"]+)"(.-)%s%.\n') do
		local lo, hi = string.match (body, "lv2:minimum (%S+) ;"), string.match (body, "lv2:maximum (%S+)")
		if lo ~= nil and hi ~= nil then ranges[label] = { tonumber (lo), tonumber (hi) } end
	end
end

-- What the preset's file says each of Ardour's controls must hold, normalised; the Bypass the host adds is off.
local function expectedValues (name)
	local json = readFile (work .. "/home/.vst3/Sorrelin.vst3/Contents/Resources/factory/" .. pathOf[name] .. ".json") or ""
	local want = { Bypass = 0.0 }
	for key, value in string.gmatch (json, '"([^"]+)":%s*(-?[%d%.eE+-]+)') do
		local r = ranges[key]
		if r ~= nil and r[2] > r[1] then want[key] = (tonumber (value) - r[1]) / (r[2] - r[1]) end
	end
	return want
end

local function fromBase64 (data)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local bytes, bits, count = {}, 0, 0
	for i = 1, #data do
		local at = string.find (alphabet, string.sub (data, i, i), 1, true)
		if at ~= nil then
			bits = (bits << 6) | (at - 1)
			count = count + 6
			if count >= 8 then
				count = count - 8
				bytes[#bytes + 1] = string.char ((bits >> count) & 0xff)
			end
		end
	end
	return table.concat (bytes)
end

-- The plug-in's node in the saved session: its controls by name, its port values in parameter order, and the
-- text of the plug-in's own state (the component state in Ardour's chunk).
local function savedSession ()
	local text = readFile (sessionDir .. "/trial.ardour") or ""
	local node = string.match (text, '<Processor [^>]-name="Sorrelin".-</Processor>') or ""
	local saved = { modified = string.match (node, 'parameter%-changed%-since%-last%-preset="(%d)"') or "0",
		controls = {}, ports = {}, state = fromBase64 (string.match (node, "<chunk>([^<]*)</chunk>") or "") }
	for name, value, index in string.gmatch (node, '<Controllable name="([^"]*)" [^>]-value="([^"]*)" parameter="(%d+)"') do
		saved.controls[#saved.controls + 1] = { name = name, value = tonumber (value), index = tonumber (index) }
	end
	for value in string.gmatch (node, '<Port id="%d+" value="([^"]*)"') do
		saved.ports[#saved.ports + 1] = tonumber (value)
	end
	return saved
end

-- One save checked: "modified" mark, controls right, port values right, and which were wrong.
local function checkSave (name)
	s:save_state ("", false, false, false, false, false)
	local want = expectedValues (name)
	local saved = savedSession ()
	local controlsRight, portsRight, checked, wrong = 0, 0, 0, {}
	for _, c in ipairs (saved.controls) do
		local w = want[c.name]
		if w ~= nil then
			checked = checked + 1
			local port = saved.ports[c.index + 1]
			if math.abs (c.value - w) < 1e-5 then controlsRight = controlsRight + 1 end
			if port ~= nil and math.abs (port - w) < 1e-5 then portsRight = portsRight + 1 end
			if math.abs (c.value - w) >= 1e-5 or port == nil or math.abs (port - w) >= 1e-5 then
				wrong[#wrong + 1] = string.format ("%s %.4f/%.4f (want %.4f)", c.name, c.value, port or -1, w)
			end
		end
	end
	-- The plug-in's own state: the preset it names, and its values against the preset file's.
	local named = string.match (saved.state, '"currentUserPreset":%s*"([^"]*)"') or "?"
	local namesIt = string.sub (named, -#pathOf[name]) == pathOf[name]
	local json = readFile (work .. "/home/.vst3/Sorrelin.vst3/Contents/Resources/factory/" .. pathOf[name] .. ".json") or ""
	local stateRight, stateChecked, stateWrong = 0, 0, {}
	for key, value in string.gmatch (json, '"([^"]+)":%s*(-?[%d%.eE+-]+)') do
		if ranges[key] ~= nil then
			local held = tonumber (string.match (saved.state, '"' .. string.gsub (key, "%p", "%%%0") .. '":%s*(-?[%d%.eE+-]+)') or "")
			stateChecked = stateChecked + 1
			if held ~= nil and math.abs (held - tonumber (value)) <= 1e-4 * math.max (1, math.abs (tonumber (value))) then
				stateRight = stateRight + 1
			else
				stateWrong[#stateWrong + 1] = string.format ("%s %s (want %s)", key, tostring (held), value)
			end
		end
	end
	return string.format ("modified=%s controls %d/%d ports %d/%d%s; plug-in state: %s, values %d/%d%s", saved.modified,
		controlsRight, checked, portsRight, checked, #wrong > 0 and (" wrong: " .. table.concat (wrong, "; ")) or "",
		namesIt and "names the preset" or ("names " .. named), stateRight, stateChecked,
		#stateWrong > 0 and (" wrong: " .. table.concat (stateWrong, "; ")) or "")
end

s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)

for _, want in ipairs ({ "Silky Presence", "Analog Sheen", "Punchy Kit", "Crushed Room", "Round Warmth", "Tremolo Fuzz" }) do
	local chosen = byName[want]
	if chosen == nil then
		print (fmt .. ": no preset " .. want)
	else
		plug:load_preset (chosen)
		local atOnce = fmt == "VST3" and checkSave (want) or nil
		ARDOUR.LuaAPI.usleep (800000)
		local shown = {}
		for i = 0, plug:parameter_count () - 1 do
			local label = plug:parameter_label (i)
			if plug:parameter_is_input (i) and (string.find (label, "Drive", 1, true) or string.find (label, "BPFilter", 1, true) or label == "Out Gain") then
				local ctrl = pi:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
				if not ctrl:isnil () then shown[#shown + 1] = string.format ("%s %.4f", label, ctrl:get_value ()) end
			end
		end
		print (string.format ("%s: picked %s: Ardour's controls: %s", fmt, chosen.label, table.concat (shown, "; ")))
		if atOnce ~= nil then
			print (string.format ("%s: saved at once after %s: %s", fmt, want, atOnce))
			print (string.format ("%s: saved 0.8 s after %s: %s", fmt, want, checkSave (want)))
		end
	end
end

s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
s:save_state ("", false, false, false, false, false)
close_session ()
AudioEngine:stop (false)
