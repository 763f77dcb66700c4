-- Creates a session with one track of 1 or 2 channels (stereo out, strict I/O) and Vandel on
-- it, sets one parameter and saves. The track stays empty: this version of Ardour has no import
-- in its Lua API, so the check places the region in the saved session file.
-- Arguments: session directory, session name, channels, parameter name, value.
local dir, name, channels, label, value = arg[1], arg[2], tonumber(arg[3]), arg[4], tonumber(arg[5])

assert (create_session (dir, name, 48000), "cannot create the session " .. dir)

local track = Session:new_audio_track (channels, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front()
track:set_strict_io (true)

local proc = ARDOUR.LuaAPI.new_plugin (Session, "Vandel", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil(), "Ardour does not know the Vandel VST3 plug-in")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "Ardour refused to insert Vandel")

local insert = proc:to_insert()
local plugin = insert:plugin (0)
local index = nil

for i = 0, plugin:parameter_count() - 1 do
	if plugin:parameter_label (i) == label then index = i end
end

assert (index, "Vandel has no parameter " .. label)
assert (ARDOUR.LuaAPI.set_processor_param (proc, index, value), "cannot set " .. label)

print (string.format ("insert %d/%d natural %d/%d", insert:input_streams():n_audio(), insert:output_streams():n_audio(),
                      insert:natural_input_streams():n_audio(), insert:natural_output_streams():n_audio()))
Session:save_state ("", false, false, false, false, false)
close_session()
print ("created")
